#include "pdf/XDeflater.h"

#include "XException.h"

#include <libdeflate.h>

XDeflater::XDeflater(int level) : m_Compressor(libdeflate_alloc_compressor(level)) {
    if (!m_Compressor)
        XThrow(kAllocationFailed);
}

XDeflater::~XDeflater() {
    libdeflate_free_compressor(m_Compressor);
}

void XDeflater::Compress(std::string_view data, std::string &out) {
    const size_t start = out.size();
    out.resize(start + libdeflate_zlib_compress_bound(m_Compressor, data.size()));
    // The bound holds any input, so the compressor never runs out of room.
    const size_t written = libdeflate_zlib_compress(m_Compressor, data.data(), data.size(),
                                                    out.data() + start, out.size() - start);
    if (written == 0)
        XThrow(kAllocationFailed);
    out.resize(start + written);
}
