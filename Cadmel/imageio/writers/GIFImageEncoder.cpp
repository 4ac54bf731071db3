#include "imageio/writers/ImageEncoders.h"

#include "imageio/WholeRasterBudget.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

int WriteProc(GifFileType *gif, const GifByteType *bytes, int length) {
    return static_cast<ImageSink *>(gif->UserData)->Write(bytes, static_cast<size_t>(length)) ? length : 0;
}

struct GifClose {
    void operator()(GifFileType *gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct MapFree {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

// 256 grays for gray rasters; otherwise a median-cut palette of the colours, which needs the whole raster.
// With `reserveIndex` colours get at most 255 entries, leaving entry 255 to no pixel.
bool MakeIndices(const ImageRaster &raster, bool reserveIndex, std::vector<GifByteType> &indices,
                 ColorMapObject &map) {
    const size_t count = static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height);
    indices.resize(count);
    std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.ColorChannels()));
    if (raster.model == ImageColorModel::Gray) {
        for (int i = 0; i < 256; ++i)
            map.Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                             static_cast<GifByteType>(i)};
        for (int32_t y = 0; y < raster.height; ++y)
            if (!raster.ReadRow(y, false, indices.data() + size_t(y) * size_t(raster.width)))
                return false;
        return true;
    }
    std::vector<GifByteType> red(count), green(count), blue(count);
    for (int32_t y = 0; y < raster.height; ++y) {
        if (!raster.ReadRow(y, false, row.data()))
            return false;
        const size_t base = size_t(y) * size_t(raster.width);
        for (size_t x = 0; x < size_t(raster.width); ++x) {
            red[base + x] = row[x * 3];
            green[base + x] = row[x * 3 + 1];
            blue[base + x] = row[x * 3 + 2];
        }
    }
    int size = reserveIndex ? 255 : 256;
    return GifQuantizeBuffer(static_cast<unsigned>(raster.width), static_cast<unsigned>(raster.height), &size,
                             red.data(), green.data(), blue.data(), indices.data(), map.Colors) == GIF_OK;
}

// An index that no pixel uses, for a transparent entry. When a gray image uses all 256 grays, the pixels of
// the rarest gray take the next gray (one level off) and leave its index free.
int UnusedIndex(std::vector<GifByteType> &indices) {
    std::vector<size_t> counts(256, 0);
    for (GifByteType index : indices)
        ++counts[index];
    for (int i = 255; i >= 0; --i)
        if (counts[static_cast<size_t>(i)] == 0)
            return i;
    const auto rarest =
        static_cast<GifByteType>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    const auto next = static_cast<GifByteType>(rarest == 255 ? 254 : rarest + 1);
    std::replace(indices.begin(), indices.end(), rarest, next);
    return rarest;
}

// Declares the alpha channel: a graphic control block whose transparent entry is `index`.
bool PutTransparentIndex(GifFileType *gif, int index) {
    GraphicsControlBlock block = {};
    block.DisposalMode = DISPOSAL_UNSPECIFIED;
    block.TransparentColor = index;
    GifByteType bytes[4];
    const size_t length = EGifGCBToExtension(&block, bytes);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), bytes) == GIF_OK;
}

class GIFImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return 65535; }

private:
    // With the alpha property the file declares a transparent entry that no pixel uses, so the image
    // keeps an alpha channel and stays opaque.
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        // Index, three colour planes and the row: five bytes a pixel.
        if (int64_t{raster.width} * 5 > kWholeRasterBudget / raster.height)
            return false;
        std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, nullptr));
        std::vector<GifByteType> indices;
        if (!map || !MakeIndices(raster, properties.hasAlpha, indices, *map))
            return false;
        const int transparent = properties.hasAlpha ? UnusedIndex(indices) : -1;
        int error = 0;
        std::unique_ptr<GifFileType, GifClose> gif(EGifOpen(&sink, WriteProc, &error));
        if (!gif)
            return false;
        EGifSetGifVersion(gif.get(), true);
        if (EGifPutScreenDesc(gif.get(), raster.width, raster.height, 8, 0, map.get()) != GIF_OK ||
            (transparent >= 0 && !PutTransparentIndex(gif.get(), transparent)) ||
            EGifPutImageDesc(gif.get(), 0, 0, raster.width, raster.height, false, nullptr) != GIF_OK)
            return false;
        for (int32_t y = 0; y < raster.height; ++y)
            if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size_t(raster.width), raster.width) !=
                GIF_OK)
                return false;
        GifFileType *open = gif.release();
        return EGifCloseFile(open, &error) == GIF_OK && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeGIFImageEncoder() {
    return std::make_unique<GIFImageEncoder>();
}
