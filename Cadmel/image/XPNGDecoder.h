// The system's own PNG decoder: reads one file from memory, inflates its image data with zlib, reverses
// the row filters and Adam7 interlacing, and delivers a premultiplied pixel map, reduced while it is
// decoded when the image has more pixels than asked for.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

class XPixelMap;

// Thrown for an IHDR chunk that is not 13 bytes long.
inline constexpr int kPNGBadHeaderLength = -159;
// Thrown for a width of 0 or beyond 2^31 - 1.
inline constexpr int kPNGBadWidth = -160;
// Thrown for a height of 0 or beyond 2^31 - 1.
inline constexpr int kPNGBadHeight = -161;
// Thrown for a bit depth other than 1, 2, 4, 8 or 16.
inline constexpr int kPNGBadBitDepth = -162;
// Thrown for an RGB image below 8 bits.
inline constexpr int kPNGBadRGBDepth = -163;
// Thrown for a palette image above 8 bits.
inline constexpr int kPNGBadPaletteDepth = -164;
// Thrown for a gray image with alpha below 8 bits.
inline constexpr int kPNGBadGrayAlphaDepth = -165;
// Thrown for an RGB image with alpha below 8 bits.
inline constexpr int kPNGBadRGBADepth = -166;
// Thrown for an unknown colour type.
inline constexpr int kPNGBadColorType = -167;
// Thrown for a compression method other than 0.
inline constexpr int kPNGBadCompressionMethod = -168;
// Thrown for a filter method other than 0.
inline constexpr int kPNGBadFilterMethod = -169;
// Thrown for an interlace method other than 0 or 1.
inline constexpr int kPNGBadInterlaceMethod = -170;
// Thrown for a tRNS chunk of the wrong length for a gray or RGB image.
inline constexpr int kPNGBadTransparencyLength = -171;
// Thrown for image data zlib cannot inflate.
inline constexpr int kPNGInflateFailed = -172;
// Thrown for image data left over once the rows are full.
inline constexpr int kPNGTooMuchData = -173;
// Thrown for image data left over after the zlib stream ended while the rows still have room.
inline constexpr int kPNGDataAfterStream = -174;
// Thrown for a file too short or without the signature, and for a pHYs chunk that is not 9 bytes long.
inline constexpr int kPNGNotPNG = -175;
// Thrown for a first chunk that runs past the end of the file.
inline constexpr int kPNGHeaderPastEnd = -176;
// Thrown for a first chunk that is not IHDR.
inline constexpr int kPNGHeaderNotFirst = -177;
// Thrown for a zlib stream that cannot be started.
inline constexpr int kPNGInflateInitFailed = -178;
// Thrown for a chunk that runs past the end of the file or has its length's top bit set.
inline constexpr int kPNGChunkPastEnd = -179;
// Thrown for a zlib stream that cannot be ended.
inline constexpr int kPNGInflateEndFailed = -180;
// Thrown for an image beyond the pixel budget (more than 2^30 pixels, or a side beyond 2^20) and for a map
// that cannot be made.
inline constexpr int kPNGMapFailed = -181;

// A short text telling what a code above means ("IHDR: bad width"); "damaged PNG data" for other codes.
const char *PNGErrorText(int code);

class XPNGDecoder {
public:
    XPNGDecoder();
    ~XPNGDecoder();

    // Decodes `length` bytes of a PNG file into a new map (one reference for the caller). Gray files
    // give DeviceGray, colour files DeviceRGB and palette files DeviceBGR maps in palette byte order. An
    // image of more than `maxPixels` pixels is reduced by the smallest whole factor that brings it within
    // them, averaging blocks, with its resolution scaled alike; rows of a file that is not interlaced are
    // reduced as they are inflated. Every failure throws one of the codes above.
    XPixelMap *DecodeToPixelMap(const uint8_t *bytes, int64_t length,
                                int64_t maxPixels = std::numeric_limits<int64_t>::max());

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BitDepth = 0;
    int32_t m_SamplesPerPixel = 0;
    uint32_t m_InterlaceMethod = 0;
    uint32_t m_Indexed = 0;
    int64_t m_InflatedSize = 0;
    // Interlaced files: the inflated image data, then the unfiltered rows; others: one inflated row.
    std::unique_ptr<uint8_t[]> m_Data;
    uint8_t m_Palette[256][4]; // R, G, B, alpha
    uint32_t m_TransparencyPresent = 0;
    int32_t m_TransparentValues[3] = {};
    double m_XResolution = 96;
    double m_YResolution = 96;

private:
    struct Inflater;
    struct RowSink;

    void ReadChunks(const uint8_t *bytes, int64_t length, int64_t maxPixels);
    void StartRows(int64_t maxPixels);
    void ReadHeader(const uint8_t *data, int64_t length);
    void ReadPalette(const uint8_t *data, int64_t length);
    void ReadTransparency(const uint8_t *data, int64_t length);
    void ReadResolution(const uint8_t *data, int64_t length);
    void Inflate(Inflater &inflater, const uint8_t *data, int64_t length);
    // Inflates into one row at a time, unfiltering and handing on each row once full.
    void InflateRows(Inflater &inflater);
    // Unfilters the inflated row (zeroed after), hands it on and counts it.
    void FinishInflatedRow();
    // Unpacks one unfiltered row into the output's layout and hands it to the reducer.
    void EmitRow(const uint8_t *packed);
    // Reverses the row filters of `rows` rows in place, squeezing out the filter bytes.
    static void Unfilter(uint8_t *data, int64_t width, int64_t rows, int samplesPerPixel, int bitDepth);
    struct Pass {
        int64_t x0, y0, dx, dy, width, height;
    };
    // The seven Adam7 passes of the image; empty passes have a width and height of 0.
    void ComputePasses(Pass passes[7]) const;
    void Deinterlace();
    void ExpandPalette(const uint8_t *packed, XPixelMap &row) const;
    void ApplyTransparency(const uint8_t *packed, XPixelMap &row) const;

    int64_t BytesPerRow(int64_t width) const;

    std::unique_ptr<RowSink> m_Rows;
};
