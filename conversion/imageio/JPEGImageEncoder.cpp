#include "imageio/ImageEncoders.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// Quality when the caller gives none.
constexpr double kDefaultQuality = 0.8;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void OutputMessage(j_common_ptr) {}

uint16_t DensityOf(double dpi) {
    return static_cast<uint16_t>(std::clamp(std::lround(dpi), 1L, 65535L));
}

// Runs the compressor; no object with a destructor lives in this frame, so the error jump is safe.
bool Compress(jpeg_compress_struct &info, ErrorManager &errors, const ImageRaster &raster,
              const ImageProperties &properties, std::FILE *file, uint8_t *row) {
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    const long quality = std::lround(properties.Quality(kDefaultQuality) * 100);
    jpeg_set_quality(&info, static_cast<int>(std::clamp(quality, 1L, 100L)), TRUE);
    if (properties.HasResolution()) {
        info.density_unit = 1;
        info.X_density = DensityOf(properties.dpiWidth);
        info.Y_density = DensityOf(properties.dpiHeight);
    }
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < raster.height; ++y) {
        raster.ReadRow(y, false, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

class JPEGImageEncoder : public ImageEncoder {
public:
    bool Encode(const ImageRaster &raster, const ImageProperties &properties,
                std::FILE *file) const override {
        // JPEG sides are 16-bit.
        if (!raster.IsValid() || raster.width > 65500 || raster.height > 65500)
            return false;
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) * 3);
        jpeg_compress_struct info{};
        ErrorManager errors{};
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = ErrorExit;
        errors.base.output_message = OutputMessage;
        return Compress(info, errors, raster, properties, file, row.data()) && std::ferror(file) == 0;
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeJPEGImageEncoder() {
    return std::make_unique<JPEGImageEncoder>();
}
