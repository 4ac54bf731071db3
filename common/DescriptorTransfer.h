// Whole reads and writes on a file descriptor: short transfers are continued and interrupted calls
// retried, so a call moves every byte or fails.
#pragma once

#include <cstddef>
#include <cstdint>

// `length` bytes from the current position; false on an error or the end of data.
bool ReadFromDescriptor(int fd, void *bytes, size_t length);
bool WriteToDescriptor(int fd, const void *bytes, size_t length);
// Likewise at `offset` (pread, pwrite), leaving the descriptor's position as it was.
bool ReadFromDescriptorAt(int fd, void *bytes, size_t length, int64_t offset);
bool WriteToDescriptorAt(int fd, const void *bytes, size_t length, int64_t offset);
