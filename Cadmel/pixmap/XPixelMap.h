// The raster of the graphics library: a reference-counted block of 8-bit samples, colour components
// premultiplied by alpha and alpha last, with its colour space, device position and resolution.
#pragma once

#include "geometry/XIntRect.h"

#include <atomic>
#include <cstdint>
#include <memory>

class XColorSpace;
struct FT_Bitmap_;
struct XMatrix;

// Thrown for a negative width or height.
inline constexpr int kPixelMapNegativeSize = -121;
// Thrown for rows too wide for 32-bit sample counts.
inline constexpr int kPixelMapTooWide = -114;
// Thrown by the writers for channel counts they cannot write.
inline constexpr int kPixelMapCannotWriteChannels = -115;
// Thrown by the writers when the file cannot be opened or written.
inline constexpr int kPixelMapWriteFailed = -117;

class XPixelMap {
public:
    // A map of width x height pixels over `samples`, which stay the caller's; with null samples the map
    // allocates zeroed ones. Throws kPixelMapNegativeSize, kPixelMapTooWide after printing
    // "\noverly wide image", and kAllocationFailed beyond the pixel budget.
    XPixelMap(XColorSpace *colorSpace, int32_t width, int32_t height, uint8_t *samples);
    // As above with the size and position of `bbox`.
    XPixelMap(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples);
    // Same bounds, colour space, channels, interpolation and resolution; a linked map is copied likewise.
    // Owned samples are duplicated; a copy of a map over a caller's samples has no samples.
    XPixelMap(const XPixelMap &other);
    XPixelMap &operator=(const XPixelMap &) = delete;
    ~XPixelMap();

    // The devices' working buffers: a new map, or null after printing "Error Code : %d" when it cannot
    // be made.
    static XPixelMap *CreateWithBBox(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples);
    // A one-channel map of a rendered glyph, stored bottom row first; monochrome bitmaps expand to 0/255.
    static XPixelMap *CreateFromGlyphBitmap(int32_t left, int32_t top, const FT_Bitmap_ &bitmap);
    // Converts `source` into `destination` (same size, both with a colour space) for the device pairs;
    // other pairs leave the destination's samples alone.
    static void ConvertPixelMap(const XPixelMap &source, XPixelMap &destination);

    void Retain() { ++m_RefCount; }
    // Drops one reference; the last one destroys the map.
    void Release();

    // Replaces the colour space by `colorSpace`, which has the same component count.
    void SetColorSpace(XColorSpace *colorSpace);
    // Frees owned samples and uses the caller's `samples` instead.
    void SetSamples(uint8_t *samples);

    XIntRect GetBounds() const;
    int32_t GetChannels() const { return m_Channels; }
    // The samples of device pixel (x, y), which must lie inside the bounds.
    uint8_t *PixelAt(int32_t x, int32_t y) const {
        return m_Samples + ((int64_t{y} - m_Y) * m_Width + (int64_t{x} - m_X)) * m_Channels;
    }
    int64_t GetMemorySize() const;

    void Clear();
    // 255 fills every byte; any other value fills the colour samples and makes alpha 255.
    void ClearWithValue(int value);
    // ClearWithValue inside `rect`, which is replaced by its intersection with the bounds.
    void ClearRectWithValue(int value, XIntRect &rect);
    // Copies the pixels inside `rect` (replaced by its intersection with both bounds) into `destination`,
    // converting between channel counts by averaging the colour samples.
    void CopyRect(XPixelMap &destination, XIntRect &rect) const;

    void Premultiply();
    // Scales alpha by `alpha` (0 to 255) and premultiplies the colour samples by the result.
    void PremultiplyWithAlpha(int alpha);
    void Unpremultiply();
    void InvertColors();
    void InvertAlpha();
    // InvertColors inside `rect`, given in device coordinates.
    void InvertColorsInRect(const XIntRect &rect);
    void ApplyGamma(float gamma);
    // A one-channel map of the gray samples (`luminosity` non-zero) or the alpha samples of a gray+alpha
    // map.
    XPixelMap *AlphaFromGray(int luminosity) const;
    // With `run` non-zero, shrinks the map by 2^n in each direction, averaging blocks.
    void Subsample(int run, int n);
    // Maps every colour sample linearly from [0, 255] onto [dmin, dmax] x 255 of its component; `decode`
    // holds one (dmin, dmax) pair per colour component.
    void DecodeRange(const float *decode);
    // The same for samples in [0, maximum], in 8.8 fixed point.
    void DecodeRangeScaled(const float *decode, int maximum);

    // Fills the map from `packed` rows of `bytesPerRow` bytes, each pixel `components` samples of
    // `bitsPerComponent` (1, 2, 4, 8 or 16) bits, most significant bits first. Samples below 8 bits are
    // multiplied by `scale` (0: scaled to 0..255). With one component fewer than the map's channels an
    // alpha of 255 is added to every pixel.
    void UnpackSamples(const uint8_t *packed, int components, int bitsPerComponent, int64_t bytesPerRow,
                       int scale);

    // Compositing of premultiplied maps onto `dst` (same channel count), where their bounds meet.
    // Paints this map at `alpha` (0 to 255).
    void Paint(XPixelMap *dst, int alpha) const;
    // As Paint inside `rect`, which is replaced by its intersection with both maps' bounds.
    void PaintWithRect(XPixelMap *dst, int alpha, XIntRect &rect) const;
    // Paints this map through the one-channel `mask`.
    void PaintWithMask(XPixelMap *dst, const XPixelMap *mask) const;
    // One row of a shaded triangle on this map (c + 1 channels): columns x1 to x2 - 1 of row y, the
    // components interpolated from `start` to `end` in 16.16 fixed point, alpha 255.
    void PaintScan(int32_t y, int32_t x1, int32_t x2, const int32_t *start, const int32_t *end, int c);
    // Composites this map onto `dst` with blend `mode` (0 to 15) at `alpha`. Isolated, this map is first
    // scaled by alpha in place; otherwise `shape` (one channel, may be null for full shape) says how much
    // of each pixel the group covered.
    void Blend(XPixelMap *dst, int alpha, int mode, bool isolated, const XPixelMap *shape);

    // Scaling (ScalePixmapCached). A new map of `source` brought to the device size of an image matrix
    // `matrix` (mapping the unit square): axis-aligned and quarter-turned matrices (snapped first when
    // `gridFit` is set) give the pixels of the device box cut by `clip` and `matrix` is rewritten to place
    // that map; other matrices give a map of width x height. Null when nothing is left.
    static XPixelMap *ScaleToMatrix(const XPixelMap *source, XMatrix &matrix, int32_t width, int32_t height,
                                    int gridFit, const XIntRect *clip);
    // ScalePixmapCached without caches.
    static XPixelMap *ScaleWithClip(const XPixelMap *source, const XIntRect *clip, double x, double y,
                                    double w, double h);
    // The device bounds the two calls above would give, without scaling; false when they give none.
    static bool GetScaledPlacement(const XIntRect *clip, double x, double y, double w, double h,
                                   XIntRect &placement);
    static bool GetScaledMatrixPlacement(XMatrix &matrix, int32_t width, int32_t height, int gridFit,
                                         const XIntRect *clip, XIntRect &placement);

    // Writers for inspecting maps. Throw kPixelMapCannotWriteChannels and kPixelMapWriteFailed;
    // `saveAlpha` bit 0 keeps the alpha samples.
    void WritePNM(const char *path) const;
    void WritePAM(const char *path, int saveAlpha) const;
    void WritePNG(const char *path, int saveAlpha) const;

    XPixelMap *m_LinkedMap = nullptr;
    XColorSpace *m_ColorSpace = nullptr;
    uint8_t *m_Samples = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Channels = 1;
    int32_t m_Interpolate = 1;
    double m_XResolution = 96;
    double m_YResolution = 96;
    int32_t m_OwnsSamples = 0;
    // Atomic: glyph maps are shared by the threads drawing from one glyph cache.
    std::atomic<int32_t> m_RefCount{1};

private:
    void Init(XColorSpace *colorSpace, int32_t width, int32_t height, uint8_t *samples);
    void InitWithBBox(XColorSpace *colorSpace, const XIntRect &bbox, uint8_t *samples);

    // Pixels in the map and bytes of samples, in 64-bit arithmetic.
    int64_t PixelCount() const { return int64_t{m_Width} * m_Height; }
    int64_t SampleCount() const { return PixelCount() * m_Channels; }
};

// Owns one reference of a pixel map and drops it when destroyed.
struct XPixelMapReleaser {
    void operator()(XPixelMap *map) const { map->Release(); }
};
using XPixelMapPtr = std::unique_ptr<XPixelMap, XPixelMapReleaser>;
