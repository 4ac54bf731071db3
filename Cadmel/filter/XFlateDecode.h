// Flate (zlib) decoding; a stream cut short yields what was decoded before the cut.
#pragma once

#include "filter/XDecodeFilter.h"

#include <zlib.h>

// zlib could not be set up.
inline constexpr int kFlateSetupFailed = -134;

class XFlateDecode : public XDecodeFilter {
public:
    // Throws kFlateSetupFailed.
    explicit XFlateDecode(XBuffer *buffer);
    XFlateDecode(const void *bytes, int64_t length);
    ~XFlateDecode() override;

    // Throws kDecodeDataDamaged for data zlib refuses while input is left.
    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    void Start();

    z_stream m_Zlib{};
    bool m_Ended = false;
};
