// A walk over the markers of a JPEG file that come before its first scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Calls `visit` with each marker code and its payload (after the length) until the first scan, the end of
// the image, a malformed marker, or `visit` answering false.
void ForEachJPEGMarker(const uint8_t *bytes, size_t length,
                       const std::function<bool(uint8_t marker, const uint8_t *data, size_t size)> &visit);
