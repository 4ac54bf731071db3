// A bounds-checked look at the container of a JPEG XR file before the codec reads it.
#pragma once

#include <cstdint>

// Whether the container header and its directory can be handed to jxrlib: every directory and value it
// reads lies inside the data, so do the image data and the start of the alpha data, nested metadata
// directories are at most a few levels deep, and the entries on which the library would stop the process (an
// orientation outside its table, descriptive metadata of an unexpected type, count or termination) are
// absent.
bool JPEGXRContainerIsSafe(const uint8_t *bytes, uint64_t length);
