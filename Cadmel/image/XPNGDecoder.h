// The system's own PNG decoder: reads one file from memory, inflates its image data with zlib, reverses
// the row filters and Adam7 interlacing, and delivers a premultiplied pixel map.
#pragma once

#include <cstdint>
#include <memory>

class XPixelMap;

class XPNGDecoder {
public:
    XPNGDecoder();

    // Decodes `length` bytes of a PNG file into a new map (one reference for the caller). Gray files
    // give DeviceGray, colour files DeviceRGB and palette files DeviceBGR maps in palette byte order.
    // Every failure is a thrown negative code.
    XPixelMap *DecodeToPixelMap(const uint8_t *bytes, int64_t length);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BitDepth = 0;
    int32_t m_SamplesPerPixel = 0;
    uint32_t m_InterlaceMethod = 0;
    uint32_t m_Indexed = 0;
    int64_t m_InflatedSize = 0;
    std::unique_ptr<uint8_t[]> m_Data; // inflated image data, then the unfiltered rows
    uint8_t m_Palette[256][4];         // R, G, B, alpha
    uint32_t m_TransparencyPresent = 0;
    int32_t m_TransparentValues[3] = {};
    double m_XResolution = 96;
    double m_YResolution = 96;

private:
    struct Inflater;

    void ReadChunks(const uint8_t *bytes, int64_t length);
    void ReadHeader(const uint8_t *data, int64_t length);
    void ReadPalette(const uint8_t *data, int64_t length);
    void ReadTransparency(const uint8_t *data, int64_t length);
    void ReadResolution(const uint8_t *data, int64_t length);
    void Inflate(Inflater &inflater, const uint8_t *data, int64_t length);
    // Reverses the row filters of `rows` rows in place, squeezing out the filter bytes.
    static void Unfilter(uint8_t *data, int64_t width, int64_t rows, int samplesPerPixel, int bitDepth);
    struct Pass {
        int64_t x0, y0, dx, dy, width, height;
    };
    // The seven Adam7 passes of the image; empty passes have a width and height of 0.
    void ComputePasses(Pass passes[7]) const;
    void Deinterlace();
    XPixelMap *ExpandPalette(const XPixelMap &indices) const;
    void ApplyTransparency(XPixelMap &map) const;

    int64_t BytesPerRow(int64_t width) const;
};
