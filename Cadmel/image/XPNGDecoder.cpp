#include "image/XPNGDecoder.h"

#include "ByteOrder.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "filter/PNGRowFilter.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelRowReducer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool IsType(const uint8_t *p, const char *type) {
    return std::memcmp(p, type, 4) == 0;
}

// Zeroed bytes, so that rows the image data never reaches decode as zero instead of stale memory.
std::unique_ptr<uint8_t[]> AllocateZeroed(int64_t size) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow)
                                         uint8_t[static_cast<size_t>(std::max<int64_t>(size, 1))]());
    if (!bytes)
        XThrow(kPNGMapFailed);
    return bytes;
}

} // namespace

// The zlib stream of one decode; ended on every way out.
struct XPNGDecoder::Inflater {
    z_stream stream{};
    bool live = false;

    ~Inflater() {
        if (live)
            inflateEnd(&stream);
    }
};

// Where unfiltered rows go: unpacked into one row of the output's layout, then reduced. For files that
// are not interlaced, also the previous and the current unfiltered row.
struct XPNGDecoder::RowSink {
    std::unique_ptr<XPixelRowReducer> reducer;
    XPixelMapPtr row;
    std::unique_ptr<uint8_t[]> previous;
    std::unique_ptr<uint8_t[]> current;
    int64_t fill = 0; // bytes of the inflated row so far
    int64_t rowsDone = 0;
};

XPNGDecoder::XPNGDecoder() {
    std::memset(m_Palette, 0xFF, sizeof m_Palette);
}

XPNGDecoder::~XPNGDecoder() = default;

int64_t XPNGDecoder::BytesPerRow(int64_t width) const {
    return (int64_t{m_SamplesPerPixel} * width * m_BitDepth + 7) / 8;
}

void XPNGDecoder::ReadHeader(const uint8_t *data, int64_t length) {
    if (length != 13)
        XThrow(kPNGBadHeaderLength);
    const uint32_t width = ReadBigEndian32(data);
    const uint32_t height = ReadBigEndian32(data + 4);
    const int depth = data[8];
    const int colorType = data[9];
    m_InterlaceMethod = data[12];
    if (width == 0 || (width & 0x80000000u))
        XThrow(kPNGBadWidth);
    if (height == 0 || (height & 0x80000000u))
        XThrow(kPNGBadHeight);
    m_Width = static_cast<int32_t>(width);
    m_Height = static_cast<int32_t>(height);
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        XThrow(kPNGBadBitDepth);
    m_BitDepth = depth;
    switch (colorType) {
    case 0:
        m_SamplesPerPixel = 1;
        break;
    case 2:
        if (depth < 8)
            XThrow(kPNGBadRGBDepth);
        m_SamplesPerPixel = 3;
        break;
    case 3:
        if (depth > 8)
            XThrow(kPNGBadPaletteDepth);
        m_SamplesPerPixel = 1;
        m_Indexed = 1;
        break;
    case 4:
        if (depth < 8)
            XThrow(kPNGBadGrayAlphaDepth);
        m_SamplesPerPixel = 2;
        break;
    case 6:
        if (depth < 8)
            XThrow(kPNGBadRGBADepth);
        m_SamplesPerPixel = 4;
        break;
    default:
        XThrow(kPNGBadColorType);
    }
    if (data[10] != 0)
        XThrow(kPNGBadCompressionMethod);
    if (data[11] != 0)
        XThrow(kPNGBadFilterMethod);
    if (m_InterlaceMethod >= 2)
        XThrow(kPNGBadInterlaceMethod);
}

void XPNGDecoder::ReadPalette(const uint8_t *data, int64_t length) {
    const int64_t entries = std::min<int64_t>(length / 3, 256);
    for (int64_t i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            m_Palette[i][c] = i < entries ? data[3 * i + c] : 0;
    }
}

void XPNGDecoder::ReadTransparency(const uint8_t *data, int64_t length) {
    if (m_Indexed) {
        m_TransparencyPresent = 1;
        for (int64_t i = 0; i < 256; ++i)
            m_Palette[i][3] = i < length ? data[i] : 255;
        return;
    }
    // Images with an alpha channel may not carry a tRNS chunk; one that does is ignored.
    if (m_SamplesPerPixel == 2 || m_SamplesPerPixel == 4)
        return;
    m_TransparencyPresent = 1;
    if (length != 2 * m_SamplesPerPixel)
        XThrow(kPNGBadTransparencyLength);
    const int mask = (1 << m_BitDepth) - 1;
    for (int i = 0; i < m_SamplesPerPixel; ++i)
        m_TransparentValues[i] = ReadBigEndian16(data + 2 * i) & mask;
}

void XPNGDecoder::ReadResolution(const uint8_t *data, int64_t length) {
    if (length != 9)
        XThrow(kPNGNotPNG);
    if (data[8] != 1)
        return;
    // Pixels per metre to dots per inch; a zero count carries no resolution and keeps 96.
    const float x = static_cast<float>(ReadBigEndian32(data)) * 254.0f / 10000.0f;
    const float y = static_cast<float>(ReadBigEndian32(data + 4)) * 254.0f / 10000.0f;
    if (x > 0)
        m_XResolution = x;
    if (y > 0)
        m_YResolution = y;
}

void XPNGDecoder::Inflate(Inflater &inflater, const uint8_t *data, int64_t length) {
    // An empty IDAT chunk holds no data; zlib would report it as a lack of progress.
    if (length == 0)
        return;
    z_stream &z = inflater.stream;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(length);
    if (m_InterlaceMethod == 0) {
        InflateRows(inflater);
        return;
    }
    z.next_out = m_Data.get() + z.total_out;
    z.avail_out = static_cast<uInt>(m_InflatedSize - static_cast<int64_t>(z.total_out));
    const int result = inflate(&z, Z_SYNC_FLUSH);
    if (static_cast<unsigned>(result) >= 2)
        XThrow(kPNGInflateFailed);
    if (z.avail_in != 0)
        XThrow(z.avail_out == 0 ? kPNGTooMuchData : kPNGDataAfterStream);
}

void XPNGDecoder::InflateRows(Inflater &inflater) {
    z_stream &z = inflater.stream;
    RowSink &rows = *m_Rows;
    for (;;) {
        const bool full = rows.rowsDone == m_Height;
        z.next_out = m_Data.get() + rows.fill;
        z.avail_out = full ? 0 : static_cast<uInt>(m_InflatedSize - rows.fill);
        const int result = inflate(&z, Z_SYNC_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible.
        if (result != Z_BUF_ERROR && static_cast<unsigned>(result) >= 2)
            XThrow(kPNGInflateFailed);
        if (!full) {
            rows.fill = m_InflatedSize - z.avail_out;
            if (rows.fill == m_InflatedSize) {
                FinishInflatedRow();
                continue;
            }
        }
        if (z.avail_in == 0)
            return;
        XThrow(full ? kPNGTooMuchData : kPNGDataAfterStream);
    }
}

void XPNGDecoder::FinishInflatedRow() {
    RowSink &rows = *m_Rows;
    const int64_t bitsPerPixel = int64_t{m_SamplesPerPixel} * m_BitDepth;
    const int64_t bpp = std::max<int64_t>(1, (bitsPerPixel + 7) / 8);
    const int filter = m_Data[0];
    UnfilterPNGRow(filter > 4 ? 0 : filter, m_Data.get() + 1,
                   rows.rowsDone > 0 ? rows.previous.get() : nullptr, rows.current.get(), m_InflatedSize - 1,
                   bpp);
    EmitRow(rows.current.get());
    std::swap(rows.previous, rows.current);
    std::memset(m_Data.get(), 0, static_cast<size_t>(m_InflatedSize));
    rows.fill = 0;
    ++rows.rowsDone;
}

void XPNGDecoder::Unfilter(uint8_t *data, int64_t width, int64_t rows, int samplesPerPixel, int bitDepth) {
    const int64_t bitsPerPixel = int64_t{samplesPerPixel} * bitDepth;
    const int64_t bpp = std::max<int64_t>(1, (bitsPerPixel + 7) / 8);
    const int64_t rowBytes = (bitsPerPixel * width + 7) / 8;
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t *in = data + y * (rowBytes + 1);
        const int filter = in[0];
        const uint8_t *raw = in + 1;
        uint8_t *out = data + y * rowBytes;
        const uint8_t *prev = y > 0 ? data + (y - 1) * rowBytes : nullptr;
        UnfilterPNGRow(filter > 4 ? 0 : filter, raw, prev, out, rowBytes, bpp);
    }
}

void XPNGDecoder::ComputePasses(Pass passes[7]) const {
    static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kDX[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int kDY[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
        Pass &pass = passes[p];
        pass = {kX0[p], kY0[p], kDX[p], kDY[p], 0, 0};
        const int64_t width = (int64_t{m_Width} + kDX[p] - kX0[p] - 1) / kDX[p];
        const int64_t height = (int64_t{m_Height} + kDY[p] - kY0[p] - 1) / kDY[p];
        if (width > 0 && height > 0) {
            pass.width = width;
            pass.height = height;
        }
    }
}

void XPNGDecoder::Deinterlace() {
    Pass passes[7];
    ComputePasses(passes);
    const int64_t rowBytes = BytesPerRow(m_Width);
    auto image = AllocateZeroed(rowBytes * m_Height);
    const int depth = m_BitDepth;
    const int64_t pixelBytes = int64_t{m_SamplesPerPixel} * depth / 8;
    int64_t offset = 0;
    for (const Pass &pass : passes) {
        if (pass.width == 0)
            continue;
        uint8_t *data = m_Data.get() + offset;
        const int64_t passRowBytes = BytesPerRow(pass.width);
        Unfilter(data, pass.width, pass.height, m_SamplesPerPixel, depth);
        for (int64_t y = 0; y < pass.height; ++y) {
            const uint8_t *from = data + y * passRowBytes;
            uint8_t *to = image.get() + (pass.y0 + y * pass.dy) * rowBytes;
            for (int64_t x = 0; x < pass.width; ++x) {
                const int64_t column = pass.x0 + x * pass.dx;
                if (depth >= 8) {
                    std::memcpy(to + column * pixelBytes, from + x * pixelBytes,
                                static_cast<size_t>(pixelBytes));
                    continue;
                }
                // Below 8 bits every pixel is one sample, most significant bits first.
                const int mask = (1 << depth) - 1;
                const int64_t fromBit = x * depth;
                const int value = (from[fromBit >> 3] >> (8 - depth - (fromBit & 7))) & mask;
                const int64_t toBit = column * depth;
                const int shift = static_cast<int>(8 - depth - (toBit & 7));
                uint8_t &byte = to[toBit >> 3];
                byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (value << shift));
            }
        }
        offset += pass.height * (passRowBytes + 1);
    }
    m_Data = std::move(image);
}

void XPNGDecoder::ReadChunks(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length < 20 || std::memcmp(bytes, kSignature, 8) != 0)
        XThrow(kPNGNotPNG);
    const int64_t headerLength = ReadBigEndian32(bytes + 8);
    if (length - 8 < headerLength + 12)
        XThrow(kPNGHeaderPastEnd);
    if (!IsType(bytes + 12, "IHDR"))
        XThrow(kPNGHeaderNotFirst);
    ReadHeader(bytes + 16, headerLength);

    // The image must fit the pixel budget, and so must the inflated rows of an interlaced file (at most
    // one filter byte per pixel more), which are held whole.
    const int rawPixelBytes = (m_SamplesPerPixel * m_BitDepth + 7) / 8;
    XPixelBudgetCheck(m_Width, m_Height, 1, kPNGMapFailed);
    if (m_InterlaceMethod == 1) {
        XPixelBudgetCheck(m_Width, m_Height, rawPixelBytes + 1, kPNGMapFailed);
        Pass passes[7];
        ComputePasses(passes);
        m_InflatedSize = 0;
        for (const Pass &pass : passes)
            m_InflatedSize += pass.height * (BytesPerRow(pass.width) + 1);
    } else {
        m_InflatedSize = BytesPerRow(m_Width) + 1;
    }
    m_Data = AllocateZeroed(m_InflatedSize);
    StartRows(maxPixels);

    Inflater inflater;
    if (inflateInit(&inflater.stream) != Z_OK)
        XThrow(kPNGInflateInitFailed);
    inflater.live = true;

    const uint8_t *chunk = bytes + 20 + headerLength;
    int64_t remaining = length - headerLength - 20;
    while (remaining > 8) {
        const int64_t chunkLength = ReadBigEndian32(chunk);
        if ((chunkLength & 0x80000000) || remaining < chunkLength + 12)
            XThrow(kPNGChunkPastEnd);
        remaining -= chunkLength + 12;
        const uint8_t *type = chunk + 4;
        const uint8_t *data = chunk + 8;
        if (IsType(type, "IEND"))
            break;
        if (IsType(type, "PLTE"))
            ReadPalette(data, chunkLength);
        else if (IsType(type, "tRNS"))
            ReadTransparency(data, chunkLength);
        else if (IsType(type, "pHYs"))
            ReadResolution(data, chunkLength);
        else if (IsType(type, "IDAT"))
            Inflate(inflater, data, chunkLength);
        chunk += chunkLength + 12;
    }
    inflater.live = false;
    if (inflateEnd(&inflater.stream) != Z_OK)
        XThrow(kPNGInflateEndFailed);

    if (m_InterlaceMethod == 1) {
        Deinterlace();
        const int64_t rowBytes = BytesPerRow(m_Width);
        for (int64_t y = 0; y < m_Height; ++y)
            EmitRow(m_Data.get() + y * rowBytes);
    } else {
        // Rows the image data never reached decode as zero.
        while (m_Rows->rowsDone < m_Height)
            FinishInflatedRow();
    }
    m_Data.reset();
}

void XPNGDecoder::StartRows(int64_t maxPixels) {
    m_Rows = std::make_unique<RowSink>();
    try {
        XColorSpace *space = m_Indexed                ? GetDeviceBGR()
                             : m_SamplesPerPixel >= 3 ? GetDeviceRGB()
                                                      : GetDeviceGray();
        const int32_t factor = XPixelRowReducer::FactorFor(m_Width, m_Height, maxPixels);
        m_Rows->reducer = std::make_unique<XPixelRowReducer>(space, m_Width, m_Height, factor, kPNGMapFailed);
        m_Rows->row.reset(new XPixelMap(space, m_Width, 1, nullptr));
    } catch (const XException &) {
        XThrow(kPNGMapFailed);
    }
    if (m_InterlaceMethod == 0) {
        m_Rows->previous = AllocateZeroed(m_InflatedSize);
        m_Rows->current = AllocateZeroed(m_InflatedSize);
    }
}

void XPNGDecoder::EmitRow(const uint8_t *packed) {
    XPixelMap &row = *m_Rows->row;
    if (m_Indexed) {
        ExpandPalette(packed, row);
    } else {
        row.UnpackSamples(packed, m_SamplesPerPixel, m_BitDepth, BytesPerRow(m_Width), 0);
        if (m_TransparencyPresent)
            ApplyTransparency(packed, row);
    }
    if (m_TransparencyPresent || m_SamplesPerPixel == 2 || m_SamplesPerPixel == 4)
        row.Premultiply();
    m_Rows->reducer->AddRow(row.m_Samples);
}

void XPNGDecoder::ExpandPalette(const uint8_t *packed, XPixelMap &row) const {
    const int depth = m_BitDepth;
    const int mask = (1 << depth) - 1;
    uint8_t *to = row.m_Samples;
    for (int64_t x = 0; x < m_Width; ++x, to += 4) {
        const int64_t bit = x * depth;
        const int index = depth == 8 ? packed[x] : (packed[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        std::memcpy(to, m_Palette[index], 4);
    }
}

void XPNGDecoder::ApplyTransparency(const uint8_t *packed, XPixelMap &row) const {
    const int depth = m_BitDepth;
    const int mask = (1 << std::min(depth, 8)) - 1;
    uint8_t *pixel = row.m_Samples;
    int64_t k = 0;
    for (int64_t x = 0; x < m_Width; ++x, pixel += row.m_Channels) {
        bool transparent = true;
        for (int c = 0; c < m_SamplesPerPixel; ++c, ++k) {
            int value = 0;
            if (depth == 16) {
                value = ReadBigEndian16(packed + 2 * k);
            } else if (depth == 8) {
                value = packed[k];
            } else {
                const int64_t bit = k * depth;
                value = (packed[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
            }
            transparent = transparent && value == m_TransparentValues[c];
        }
        if (transparent)
            pixel[row.m_Channels - 1] = 0;
    }
}

XPixelMap *XPNGDecoder::DecodeToPixelMap(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    ReadChunks(bytes, length, maxPixels);
    XPixelMap *map = m_Rows->reducer->Finish(m_XResolution, m_YResolution);
    m_Rows.reset();
    return map;
}

const char *PNGErrorText(int code) {
    switch (code) {
    case kPNGBadHeaderLength:
        return "IHDR: bad length";
    case kPNGBadWidth:
        return "IHDR: bad width";
    case kPNGBadHeight:
        return "IHDR: bad height";
    case kPNGBadBitDepth:
        return "IHDR: bad bit depth";
    case kPNGBadRGBDepth:
    case kPNGBadPaletteDepth:
    case kPNGBadGrayAlphaDepth:
    case kPNGBadRGBADepth:
        return "IHDR: bit depth not allowed for the colour type";
    case kPNGBadColorType:
        return "IHDR: bad colour type";
    case kPNGBadCompressionMethod:
        return "IHDR: unknown compression method";
    case kPNGBadFilterMethod:
        return "IHDR: unknown filter method";
    case kPNGBadInterlaceMethod:
        return "IHDR: unknown interlace method";
    case kPNGBadTransparencyLength:
        return "tRNS: bad length";
    case kPNGInflateFailed:
    case kPNGInflateInitFailed:
    case kPNGInflateEndFailed:
        return "IDAT: damaged compressed data";
    case kPNGTooMuchData:
    case kPNGDataAfterStream:
        return "IDAT: extra compressed data";
    case kPNGNotPNG:
        return "not a PNG file";
    case kPNGHeaderPastEnd:
    case kPNGChunkPastEnd:
        return "chunk past the end of the file";
    case kPNGHeaderNotFirst:
        return "IHDR: not the first chunk";
    case kPNGMapFailed:
        return "out of memory";
    default:
        return "damaged PNG data";
    }
}
