// DCT decoding: JPEG data through libjpeg, handed out scanline by scanline as interleaved samples.
#pragma once

#include "filter/XDecodeFilter.h"

#include <memory>
#include <vector>

// libjpeg reported an error.
inline constexpr int kDCTDecodeFailed = -146;

class XDCTDecode : public XDecodeFilter {
public:
    // `colorTransform` -1 chooses by component count (an Adobe marker overrides it); `reduction` 1, 2
    // or 3 decodes at full size, 1/2 or 1/4 (values outside that range are brought into it).
    XDCTDecode(XBuffer *buffer, int colorTransform, int reduction);
    XDCTDecode(const void *bytes, int64_t length, int colorTransform, int reduction);
    ~XDCTDecode() override;

    // Throws kDCTDecodeFailed, or -122 for an image beyond the pixel budget.
    int64_t ReadDecodeStream(void *bytes, int64_t n) override;

private:
    struct Decoder;

    void Start();
    // Moves the input cursor up to the bytes libjpeg has taken.
    void SyncInput();

    std::unique_ptr<Decoder> m_Decoder;
    int m_ColorTransform;
    int m_Reduction;
    std::vector<uint8_t> m_Row;
    int64_t m_RowRead = 0;
    int64_t m_RowEnd = 0;
    bool m_Ended = false;
};
