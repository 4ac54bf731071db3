/*
 * Wraps a PNG encoding of the raster in a Windows ICO or an Apple ICNS container that holds a
 * single image. Both encoders first encode into memory through EncodePNG, because each container's
 * header carries the PNG's size. They then write that header followed by the PNG bytes, and finish
 * the sink.
 */
#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"
#include "imageio/ImageMemorySink.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// The raster as a PNG file in memory; false when it cannot be encoded.
bool EncodePNG(const ImageRaster &raster, const ImageProperties &properties, std::vector<uint8_t> &png) {
    ImageMemorySink memory;
    // A fresh PNG encoder each time, whose output is collected in the memory sink.
    if (!MakePNGImageEncoder()->Encode(raster, properties, memory))
        return false;
    png = std::move(memory.Bytes());
    return true;
}

// A Windows icon file with one entry of at most 256 x 256 pixels, stored as PNG.
class ICOImageEncoder : public ImageEncoder {
public:
    int32_t MaximumSide() const override { return 256; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        std::vector<uint8_t> png;
        if (!EncodePNG(raster, properties, png))
            return false;
        // A six-byte file header (reserved, type, count) followed by one 16-byte directory entry;
        // bytes not set stay zero.
        uint8_t header[6 + 16] = {};
        StoreLittleEndian16(header + 2, 1); // icon
        StoreLittleEndian16(header + 4, 1);
        // MaximumSide caps sides at 256, so masking fits every allowed side into one byte.
        header[6] = static_cast<uint8_t>(raster.width & 0xFF); // 0 stands for 256
        header[7] = static_cast<uint8_t>(raster.height & 0xFF);
        // One colour plane and 32 bits per pixel.
        StoreLittleEndian16(header + 10, 1);
        StoreLittleEndian16(header + 12, 32);
        StoreLittleEndian32(header + 14, static_cast<uint32_t>(png.size()));
        // The PNG starts right after the 22-byte header and entry.
        StoreLittleEndian32(header + 18, sizeof header);
        return sink.Write(header, sizeof header) && sink.Write(png.data(), png.size()) && sink.Finish();
    }
};

// An Apple icon file with one square PNG element of a size the format names.
class ICNSImageEncoder : public ImageEncoder {
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        static constexpr std::array<std::pair<int32_t, const char *>, 7> kTypes = {{
            {16, "icp4"},
            {32, "icp5"},
            {64, "icp6"},
            {128, "ic07"},
            {256, "ic08"},
            {512, "ic09"},
            {1024, "ic10"},
        }};
        const char *type = nullptr;
        // Only an exact square listed here is written: 32 x 32 gets icp5, while 48 x 48 finds no
        // type and fails.
        for (const auto &[side, name] : kTypes)
            if (raster.width == side && raster.height == side)
                type = name;
        std::vector<uint8_t> png;
        if (!type || !EncodePNG(raster, properties, png))
            return false;
        uint8_t header[16];
        uint8_t *p = header;
        for (char c : {'i', 'c', 'n', 's'})
            p = StoreByte(p, static_cast<uint8_t>(c));
        // The file length covers this 16-byte header as well as the PNG.
        p = StoreBigEndian32(p, static_cast<uint32_t>(sizeof header + png.size()));
        for (int i = 0; i < 4; ++i)
            p = StoreByte(p, static_cast<uint8_t>(type[i]));
        // The element's length counts its own 8-byte type and length fields.
        StoreBigEndian32(p, static_cast<uint32_t>(8 + png.size()));
        return sink.Write(header, sizeof header) && sink.Write(png.data(), png.size()) && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeICOImageEncoder() {
    return std::make_unique<ICOImageEncoder>();
}

std::unique_ptr<ImageEncoder> MakeICNSImageEncoder() {
    return std::make_unique<ICNSImageEncoder>();
}
