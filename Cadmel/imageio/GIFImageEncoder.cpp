/*
 * Writes a raster as a single-frame GIF through an ImageSink. MakeIndices first turns the whole
 * raster into one index per pixel and a 256-entry palette: gray levels for gray rasters and a
 * median-cut quantisation for colour ones. Only then is giflib opened on the sink through
 * WriteProc, the screen and image descriptors written, the index rows put and the file closed.
 * GifClose and MapFree release the giflib objects on every early return.
 */
#include "imageio/ImageEncoders.h"

#include "imageio/WholeRasterBudget.h"

#include <memory>
#include <vector>

#include <gif_lib.h>

namespace {

// Returning fewer bytes than asked tells giflib the write failed.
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
bool MakeIndices(const ImageRaster &raster, std::vector<GifByteType> &indices, ColorMapObject &map) {
    const size_t count = static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height);
    indices.resize(count);
    std::vector<uint8_t> row(static_cast<size_t>(raster.width) * static_cast<size_t>(raster.ColorChannels()));
    // For gray the row is read straight into the index array, since a gray level is its own index
    // into the gray palette.
    if (raster.model == ImageColorModel::Gray) {
        for (int i = 0; i < 256; ++i)
            map.Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                             static_cast<GifByteType>(i)};
        for (int32_t y = 0; y < raster.height; ++y)
            if (!raster.ReadRow(y, false, indices.data() + size_t(y) * size_t(raster.width)))
                return false;
        return true;
    }
    // Three full colour planes and the indices are held at once because the quantiser needs every
    // pixel.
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
    int size = 256;
    return GifQuantizeBuffer(static_cast<unsigned>(raster.width), static_cast<unsigned>(raster.height), &size,
                             red.data(), green.data(), blue.data(), indices.data(), map.Colors) == GIF_OK;
}

class GIFImageEncoder : public ImageEncoder {
public:
    bool Accepts(ImageColorModel model) const override { return model != ImageColorModel::CMYK; }

    bool Encode(const ImageRaster &raster, const ImageProperties &, ImageSink &sink) const override {
        // Index, three colour planes and the row: five bytes a pixel.
        if (!raster.IsValid() || !Accepts(raster.model) || raster.width > 65535 || raster.height > 65535 ||
            int64_t{raster.width} * 5 > kWholeRasterBudget / raster.height)
            return false;
        std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(256, nullptr));
        std::vector<GifByteType> indices;
        if (!map || !MakeIndices(raster, indices, *map))
            return false;
        int error = 0;
        std::unique_ptr<GifFileType, GifClose> gif(EGifOpen(&sink, WriteProc, &error));
        if (!gif)
            return false;
        // Asks for the GIF89a header.
        EGifSetGifVersion(gif.get(), true);
        // An 8-bit colour resolution, background index 0 and the palette as the global table; the
        // image covers the whole screen, is not interlaced and has no local table.
        if (EGifPutScreenDesc(gif.get(), raster.width, raster.height, 8, 0, map.get()) != GIF_OK ||
            EGifPutImageDesc(gif.get(), 0, 0, raster.width, raster.height, false, nullptr) != GIF_OK)
            return false;
        for (int32_t y = 0; y < raster.height; ++y)
            if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size_t(raster.width), raster.width) !=
                GIF_OK)
                return false;
        // Released first so that the close, which frees the structure, is checked here and not
        // repeated by the deleter; Finish comes after it because the close writes the file's last
        // bytes.
        GifFileType *open = gif.release();
        return EGifCloseFile(open, &error) == GIF_OK && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeGIFImageEncoder() {
    return std::make_unique<GIFImageEncoder>();
}
