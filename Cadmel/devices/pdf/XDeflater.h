// Compression of whole buffers into zlib-wrapped deflate data (what PDF's FlateDecode filter reads),
// over libdeflate. One object serves one thread at a time.
#pragma once

#include <string>
#include <string_view>

struct libdeflate_compressor;

class XDeflater {
public:
    // Level 1 (fastest) to 12 (smallest); throws XException kAllocationFailed when no compressor can be
    // made.
    explicit XDeflater(int level);
    ~XDeflater();
    XDeflater(const XDeflater &) = delete;
    XDeflater &operator=(const XDeflater &) = delete;

    // Appends the compressed form of `data` to `out`.
    void Compress(std::string_view data, std::string &out);

private:
    libdeflate_compressor *m_Compressor;
};
