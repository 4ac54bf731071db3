// An OpenJPEG input stream over bytes in memory.
#pragma once

#include "imageio/OpenJPEGHandles.h"

#include <cstddef>
#include <cstdint>

// The bytes being read and how far the decoder has come; must outlive the stream.
struct OpenJPEGMemory {
    const uint8_t *bytes;
    size_t size;
    size_t position;
};

// A read stream over `memory`; null when OpenJPEG cannot make one.
OpenJPEGStream MakeOpenJPEGMemoryInput(OpenJPEGMemory &memory);
