/*
 * Undoes TIFF and PNG predictors on top of another stream. NextRow reads one encoded row from the
 * source (with a leading type byte for PNG predictors) and rebuilds it into m_Row, and reads copy
 * from m_Row until it is drained. PNG rows are decoded against m_Previous, which keeps the last
 * decoded row, while TIFF rows only look left within the row. Predictor 1 copies rows as they
 * come.
 */
#include "filter/XPredictDecode.h"

#include "XException.h"
#include "filter/PNGRowFilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Largest row a predictor decodes (16 MiB).
constexpr int64_t kMaxRowBytes = int64_t{1} << 24;

int Positive(int value, int fallback) {
    return value <= 0 ? fallback : value;
}

int KnownPredictor(int predictor) {
    // Any other predictor value is treated as 1, no prediction.
    return predictor == 2 || (predictor >= 10 && predictor <= 15) ? predictor : 1;
}

} // namespace

XPredictDecode::XPredictDecode(XStream *source, int predictor, int columns, int colors, int bitsPerComponent)
    : XDecodeFilter(nullptr), m_Source(source), m_Predictor(KnownPredictor(Positive(predictor, 1))),
      m_Columns(Positive(columns, 1)), m_Colors(Positive(colors, 1)),
      m_BitsPerComponent(Positive(bitsPerComponent, 8)) {
    const int64_t rowBits = int64_t{m_Columns} * m_Colors * m_BitsPerComponent;
    const int64_t pixelBits = int64_t{m_Colors} * m_BitsPerComponent;
    // Checked in 64 bits before the buffers are sized; the source is released here because a
    // destructor does not run for a constructor that throws.
    if (rowBits > kMaxRowBytes * 8 || pixelBits > kMaxRowBytes * 8) {
        m_Source->Release();
        XThrow(kAllocationFailed);
    }
    // Sizes are rounded up to whole bytes: 3 columns x 1 colour x 1 bit is 3 bits, giving 1 byte
    // per row and 1 byte per pixel.
    m_RowSize = (rowBits + 7) / 8;
    m_BytesPerPixel = (pixelBits + 7) / 8;
    m_Raw.resize(size_t(m_RowSize + 1));
    m_Row.resize(size_t(m_RowSize));
    m_Previous.resize(size_t(m_RowSize));
}

XPredictDecode::~XPredictDecode() {
    m_Source->Release();
}

int64_t XPredictDecode::ReadDecodeStream(void *bytes, int64_t n) {
    auto *out = static_cast<uint8_t *>(bytes);
    int64_t produced = 0;
    while (produced < n) {
        if (m_RowRead == m_RowEnd && !NextRow())
            break;
        const int64_t count = std::min(n - produced, m_RowEnd - m_RowRead);
        std::memcpy(out + produced, m_Row.data() + m_RowRead, size_t(count));
        produced += count;
        m_RowRead += count;
    }
    return produced;
}

bool XPredictDecode::NextRow() {
    const bool png = m_Predictor >= 10;
    const int64_t want = m_RowSize + (png ? 1 : 0);
    int64_t got = 0;
    // The source may return short reads, so the loop gathers bytes until it has a full row or the
    // data ends.
    while (got < want) {
        const int64_t k = m_Source->ReadBuffer(m_Raw.data() + got, want - got);
        if (k <= 0)
            break;
        got += k;
    }
    const int64_t count = got - (png ? 1 : 0);
    // A final short row is still decoded with the bytes that arrived; a PNG row that brought only
    // its type byte ends the data.
    if (count <= 0)
        return false;
    if (png)
        UndoPNG(m_Raw[0], count);
    else if (m_Predictor == 2)
        UndoTIFF(count);
    else
        std::memcpy(m_Row.data(), m_Raw.data(), size_t(count));
    m_RowRead = 0;
    m_RowEnd = count;
    return true;
}

void XPredictDecode::UndoTIFF(int64_t count) {
    // The row is cleared first because samples smaller than a byte are ORed into place.
    std::fill(m_Row.begin(), m_Row.end(), uint8_t{0});
    const int bits = m_BitsPerComponent;
    // Other bit depths leave the row all zeros.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return;
    const uint32_t mask = (uint32_t{1} << bits) - 1;
    const auto sampleAt = [bits, mask](const uint8_t *row, int64_t i) -> uint32_t {
        if (bits == 16)
            return uint32_t(row[2 * i] << 8 | row[2 * i + 1]);
        const int64_t bit = i * bits;
        return uint32_t(row[bit / 8] >> (8 - bits - bit % 8)) & mask;
    };
    // Only whole samples are decoded, capped at Columns x Colors; for example a 3-byte row at 4
    // bits gives 6 samples.
    const int64_t samples = std::min<int64_t>(count * 8 / bits, int64_t{m_Columns} * m_Colors);
    for (int64_t s = 0; s < samples; ++s) {
        // The left neighbour is the same colour component one pixel back, read from the already
        // decoded output; the sum wraps at the sample size.
        const uint32_t left = s >= m_Colors ? sampleAt(m_Row.data(), s - m_Colors) : 0;
        const uint32_t sum = (sampleAt(m_Raw.data(), s) + left) & mask;
        if (bits == 16) {
            m_Row[2 * s] = uint8_t(sum >> 8);
            m_Row[2 * s + 1] = uint8_t(sum);
        } else {
            const int64_t bit = s * bits;
            m_Row[bit / 8] |= uint8_t(sum << (8 - bits - bit % 8));
        }
    }
}

void XPredictDecode::UndoPNG(int type, int64_t count) {
    const uint8_t *x = m_Raw.data() + 1;
    // Types 0 to 4 are the PNG row filters; m_Previous starts zeroed, so the first row is decoded
    // against a zero row above.
    if (type > 4) {
        // An unknown row type leaves the previous row's values.
        std::memcpy(m_Row.data(), m_Previous.data(), size_t(m_RowSize));
    } else {
        UnfilterPNGRow(type, x, m_Previous.data(), m_Row.data(), count, m_BytesPerPixel);
    }
    // The decoded row becomes the reference for the next row, including any bytes past a short
    // count.
    std::memcpy(m_Previous.data(), m_Row.data(), size_t(m_RowSize));
}
