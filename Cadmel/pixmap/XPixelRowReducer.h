// Shrinks a raster that arrives row by row by a whole factor in each direction, averaging blocks, so that
// a large image is reduced while it is decoded and its full-size samples are never held.
#pragma once

#include <cstdint>
#include <vector>

class XColorSpace;
class XPixelMap;

class XPixelRowReducer {
public:
    // The smallest factor (at least 1) at which a `width` x `height` raster has at most `maxPixels`
    // pixels; `maxPixels` below 1 counts as 1.
    static int32_t FactorFor(int64_t width, int64_t height, int64_t maxPixels);
    // The smallest factor (at least 1) at which neither side of a `width` x `height` raster is longer than
    // `maxSide`; `maxSide` below 1 counts as 1.
    static int32_t FactorForSide(int64_t width, int64_t height, int64_t maxSide);
    // A whole map reduced by `factor` (one reference for the caller), its interpolation kept. Throws
    // `failureCode` for a map whose colour space does not account for its channels, or as the constructor.
    static XPixelMap *ReduceMap(const XPixelMap &map, int32_t factor, int failureCode);

    // Reduces a `width` x `height` raster of `space` (colour samples and alpha) by `factor`. Throws
    // `failureCode` when the reduced map is beyond the pixel budget.
    XPixelRowReducer(XColorSpace *space, int32_t width, int32_t height, int32_t factor, int failureCode);
    ~XPixelRowReducer();
    XPixelRowReducer(const XPixelRowReducer &) = delete;
    XPixelRowReducer &operator=(const XPixelRowReducer &) = delete;

    int32_t Channels() const;
    // The next row, top first: `width` pixels of premultiplied samples, alpha last. Rows past the height
    // are ignored.
    void AddRow(const uint8_t *row);
    // The reduced map (one reference for the caller) with the resolution scaled so that it covers the
    // same area; rows never added stay transparent.
    XPixelMap *Finish(double xResolution, double yResolution);

private:
    void FlushBand();

    XPixelMap *m_Map = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Factor = 1;
    int32_t m_Row = 0;
    std::vector<uint64_t> m_Sums; // one band of reduced rows
};
