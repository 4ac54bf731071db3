#include "image/JPEGXRCodec.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/JPEGXRContainer.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelRowReducer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <JXRGlue.h>
#undef min
#undef max

namespace {

// How the codec lays out the pixels of one format.
struct Layout {
    BITDEPTH_BITS depth;
    int64_t bitsPerPixel;
    int sampleBytes; // 0 for one-bit formats
    int colorChannels;
    bool alpha;
    bool bgr;
    bool premultiplied;
};

// The layouts the loader converts: one-bit, 8-, 16- and 32-bit samples of gray, RGB, CMYK and n-channel
// formats. Packed, YCC and RGBE formats are refused.
bool DescribeLayout(const PKPixelInfo &info, Layout &layout) {
    switch (info.cfColorFormat) {
    case Y_ONLY:
    case CF_RGB:
    case CMYK:
    case NCOMPONENT:
        break;
    default:
        return false;
    }
    switch (info.bdBitDepth) {
    case BD_1:
    case BD_1alt:
        layout.sampleBytes = 0;
        break;
    case BD_8:
        layout.sampleBytes = 1;
        break;
    case BD_16:
    case BD_16S:
    case BD_16F:
        layout.sampleBytes = 2;
        break;
    case BD_32S:
    case BD_32F:
        layout.sampleBytes = 4;
        break;
    default:
        return false;
    }
    layout.depth = info.bdBitDepth;
    layout.bitsPerPixel = info.cbitUnit;
    layout.alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
    layout.bgr = (info.grBit & PK_pixfmtBGR) != 0;
    layout.premultiplied = (info.grBit & PK_pixfmtPreMul) != 0;
    layout.colorChannels = static_cast<int>(info.cChannel) - (layout.alpha ? 1 : 0);
    if (layout.colorChannels < 1)
        return false;
    if (layout.sampleBytes == 0)
        return layout.colorChannels == 1 && !layout.alpha && layout.bitsPerPixel == 1;
    return layout.bitsPerPixel >= static_cast<int64_t>(info.cChannel) * layout.sampleBytes * 8;
}

float HalfToFloat(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float value = 0;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return (half & 0x8000) ? -value : value;
}

uint8_t FloatToByte(float value) {
    if (!(value > 0))
        return 0;
    const float scaled = value * 255.0f;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// One sample at `p` as a byte, by the format's bit depth.
uint8_t SampleToByte(const uint8_t *p, BITDEPTH_BITS depth) {
    switch (depth) {
    case BD_16: {
        uint16_t d;
        std::memcpy(&d, p, 2);
        return static_cast<uint8_t>(d >> 8);
    }
    case BD_16S: {
        int16_t d;
        std::memcpy(&d, p, 2);
        return d < 0 ? 0 : d < 8192 ? static_cast<uint8_t>(d >> 5) : 255;
    }
    case BD_16F: {
        uint16_t d;
        std::memcpy(&d, p, 2);
        return FloatToByte(HalfToFloat(d));
    }
    case BD_32S: {
        int32_t d;
        std::memcpy(&d, p, 4);
        return d < 0 ? 0 : d < (1 << 24) ? static_cast<uint8_t>(d >> 16) : 255;
    }
    case BD_32F: {
        float d;
        std::memcpy(&d, p, 4);
        return FloatToByte(d);
    }
    default:
        return *p;
    }
}

XColorSpace *SpaceFor(int colorChannels) {
    if (colorChannels == 3)
        return GetDeviceRGB();
    if (colorChannels == 4)
        return GetDeviceCMYK();
    return GetDeviceGray();
}

// Interleaves the codec's rows into `map`: colour bytes (BGR turned to RGB; the first channel of other
// channel counts as gray) and alpha.
void FillMap(const uint8_t *pixels, int64_t stride, const Layout &layout, XPixelMap &map) {
    const int mapColors = map.m_Channels - 1;
    const int64_t pixelBytes = layout.bitsPerPixel / 8;
    uint8_t *out = map.m_Samples;
    for (int64_t y = 0; y < map.m_Height; ++y) {
        const uint8_t *row = pixels + y * stride;
        for (int64_t x = 0; x < map.m_Width; ++x, out += map.m_Channels) {
            if (layout.sampleBytes == 0) {
                const bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
                const bool white = layout.depth == BD_1 ? bit : !bit;
                out[0] = white ? 255 : 0;
                out[1] = 255;
                continue;
            }
            const uint8_t *pixel = row + x * pixelBytes;
            for (int c = 0; c < mapColors; ++c) {
                const int source = layout.bgr && mapColors == 3 ? 2 - c : c;
                out[c] = SampleToByte(pixel + source * layout.sampleBytes, layout.depth);
            }
            out[mapColors] =
                layout.alpha ? SampleToByte(pixel + layout.colorChannels * layout.sampleBytes, layout.depth)
                             : 255;
        }
    }
}

// Asks the codec for the whole image, unrotated, in the file's own pixel format with its alpha plane.
void SetOutputToStoredFormat(PKImageDecode &decoder, const PKPixelInfo &info, const Layout &layout) {
    CWMIStrCodecParam &parameters = decoder.WMP.wmiSCP;
    parameters.bfBitstreamFormat = SPATIAL;
    parameters.uAlphaMode = layout.alpha ? 2 : 0;
    parameters.sbSubband = SB_ALL;
    parameters.bVerbose = FALSE;
    decoder.WMP.bIgnoreOverlap = FALSE;
    CWMImageInfo &image = decoder.WMP.wmiI;
    image.cfColorFormat = info.cfColorFormat;
    image.bdBitDepth = info.bdBitDepth;
    image.cBitsPerUnit = info.cbitUnit;
    image.cThumbnailWidth = image.cWidth;
    image.cThumbnailHeight = image.cHeight;
    image.bSkipFlexbits = FALSE;
    image.cROILeftX = 0;
    image.cROITopY = 0;
    image.cROIWidth = image.cWidth;
    image.cROIHeight = image.cHeight;
    image.oOrientation = O_NONE;
    image.cPostProcStrength = 0;
}

struct StreamCloser {
    void operator()(WMPStream *stream) const { stream->Close(&stream); }
};

struct DecoderReleaser {
    void operator()(PKImageDecode *decoder) const { decoder->Release(&decoder); }
};

double UsableResolution(Float value) {
    return std::isfinite(value) && value > 0 ? value : 96.0;
}

} // namespace

XPixelMap *DecodeJPEGXRWithCodec(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    if (!bytes || length < 8 || !JPEGXRContainerIsSafe(bytes, static_cast<uint64_t>(length)))
        return nullptr;
    WMPStream *rawStream = nullptr;
    if (Failed(CreateWS_Memory(&rawStream, const_cast<uint8_t *>(bytes), static_cast<size_t>(length))))
        return nullptr;
    std::unique_ptr<WMPStream, StreamCloser> stream(rawStream);
    PKImageDecode *rawDecoder = nullptr;
    if (Failed(PKImageDecode_Create_WMP(&rawDecoder)))
        return nullptr;
    std::unique_ptr<PKImageDecode, DecoderReleaser> decoder(rawDecoder);
    if (Failed(decoder->Initialize(decoder.get(), stream.get())))
        return nullptr;

    PKPixelFormatGUID format;
    if (Failed(decoder->GetPixelFormat(decoder.get(), &format)))
        return nullptr;
    PKPixelInfo info{};
    info.pGUIDPixFmt = &format;
    Layout layout{};
    if (Failed(PixelFormatLookup(&info, LOOKUP_FORWARD)) || !DescribeLayout(info, layout))
        return nullptr;
    SetOutputToStoredFormat(*decoder, info, layout);
    I32 width = 0;
    I32 height = 0;
    Float xResolution = 0;
    Float yResolution = 0;
    if (Failed(decoder->GetSize(decoder.get(), &width, &height)) ||
        Failed(decoder->GetResolution(decoder.get(), &xResolution, &yResolution)) || width <= 0 ||
        height <= 0)
        return nullptr;

    XPixelBudgetCheck(width, height, 1, kAllocationFailed);
    // The codec works in macroblocks of 16 x 16 pixels; its buffer covers whole ones.
    const int64_t paddedWidth = (int64_t{width} + 15) / 16 * 16;
    const int64_t paddedHeight = (int64_t{height} + 15) / 16 * 16;
    XPixelBudgetCheck(paddedWidth, paddedHeight, (layout.bitsPerPixel + 7) / 8, kAllocationFailed);
    const int64_t stride = (layout.bitsPerPixel * paddedWidth + 7) / 8;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(stride * paddedHeight)]());
    if (!pixels)
        XThrow(kAllocationFailed);
    const PKRect rect{0, 0, width, height};
    if (Failed(decoder->Copy(decoder.get(), &rect, pixels.get(), static_cast<U32>(stride))))
        return nullptr;

    XColorSpace *space = SpaceFor(layout.colorChannels);
    XPixelRowReducer reducer(space, width, height, XPixelRowReducer::FactorFor(width, height, maxPixels),
                             kAllocationFailed);
    XPixelMapPtr row(new XPixelMap(space, width, 1, nullptr));
    for (int64_t y = 0; y < height; ++y) {
        FillMap(pixels.get() + y * stride, stride, layout, *row);
        if (layout.alpha && !layout.premultiplied)
            row->Premultiply();
        reducer.AddRow(row->m_Samples);
    }
    return reducer.Finish(UsableResolution(xResolution), UsableResolution(yResolution));
}
