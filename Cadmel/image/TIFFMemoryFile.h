// A TIFF file in memory opened for reading with libtiff, its messages dropped and its single allocations
// held to the pixel budget.
#pragma once

#include <cstdint>
#include <memory>

#include <tiffio.h>

// The caller's bytes and a read position; must outlive the handle.
struct TIFFMemoryFile {
    const uint8_t *data;
    uint64_t length;
    uint64_t position;
};

struct TIFFCloser {
    void operator()(TIFF *tiff) const;
};
using TIFFHandle = std::unique_ptr<TIFF, TIFFCloser>;

// Null when libtiff cannot read the header.
TIFFHandle OpenTIFFInMemory(TIFFMemoryFile &file);
