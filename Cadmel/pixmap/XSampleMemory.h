// Blocks of image samples: the pixel maps' samples and the devices' copies of them are taken here, so that a
// test can make a block of one size fail as exhausted memory does.
#pragma once

#include <cstddef>
#include <cstdint>

// A block of `bytes` (at least 1), zeroed when asked; null when it cannot be had. Freed with std::free.
uint8_t *XAllocateSampleBytes(size_t bytes, bool zeroed);

// True when blocks of `bytes` are made to fail (XFailSampleAllocationsOf): for blocks that another library
// allocates (the copies cairo makes of image surfaces).
bool XSampleAllocationFails(size_t bytes);

// Makes every later XAllocateSampleBytes of exactly `bytes` bytes fail; 0 makes none fail. For tests.
void XFailSampleAllocationsOf(size_t bytes);
