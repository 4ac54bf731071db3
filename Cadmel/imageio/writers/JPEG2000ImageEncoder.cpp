/*
 * Encodes a raster as a JP2 file through OpenJPEG. The samples are copied into int planes, one per
 * component, and the codec settings are derived from the quality and the image size. The
 * compressed stream is collected in an ImageMemorySink through three callbacks. When a resolution
 * is set, InsertResolution splices a capture-resolution box, built from ResolutionFraction's
 * numbers, into the JP2 header box of the finished bytes. The bytes then go to the sink in one
 * write.
 */
#include "imageio/writers/ImageEncoders.h"

#include "ByteOrder.h"
#include "imageio/ImageMemorySink.h"
#include "imageio/OpenJPEGHandles.h"
#include "imageio/WholeRasterBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr double kDefaultQuality = 0.8;
constexpr int kMaximumResolutions = 6;

// OpenJPEG writes into memory and seeks back to fill in box lengths.

OPJ_SIZE_T WriteProc(void *buffer, OPJ_SIZE_T size, void *userData) {
    // A size of -1 tells OpenJPEG that the write failed.
    return static_cast<ImageMemorySink *>(userData)->Write(buffer, size) ? size : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_OFF_T SkipProc(OPJ_OFF_T count, void *userData) {
    return static_cast<ImageMemorySink *>(userData)->Seek(count, SEEK_CUR) < 0 ? -1 : count;
}

OPJ_BOOL SeekProc(OPJ_OFF_T offset, void *userData) {
    return static_cast<ImageMemorySink *>(userData)->Seek(offset, SEEK_SET) >= 0;
}

// A resolution in grid points per metre as numerator, denominator and decimal exponent, each numerator
// and denominator below 2^16. False when it cannot be expressed.
bool ResolutionFraction(double dpi, uint32_t &numerator, uint32_t &denominator, int &exponent) {
    // Examples: 300 dpi gives 11811 per metre, fitting with exponent 0 and denominator 1. Two
    // million dpi gives 78740157, divided four times to 7874 with exponent 4.
    double perMeter = dpi / 0.0254;
    exponent = 0;
    while (perMeter > 65535 && exponent < 127) {
        perMeter /= 10;
        ++exponent;
    }
    denominator = 1;
    // Precision is only added at exponent 0. With 72 dpi, 2834.65 gives denominator 10 and
    // numerator 28346, since a further factor of 10 would pass 65535.
    while (exponent == 0 && perMeter * denominator * 10 <= 65535 && denominator < 10000)
        denominator *= 10;
    const double rounded = std::round(perMeter * denominator);
    // Very small resolutions round below 1 and are refused.
    if (rounded < 1 || rounded > 65535)
        return false;
    numerator = static_cast<uint32_t>(rounded);
    return true;
}

// Adds a capture-resolution box to the end of the JP2 header box.
void InsertResolution(std::vector<uint8_t> &file, double dpiX, double dpiY) {
    uint32_t nx, dx, ny, dy;
    int ex, ey;
    if (!ResolutionFraction(dpiX, nx, dx, ex) || !ResolutionFraction(dpiY, ny, dy, ey))
        return;
    // An outer "res " box of 26 bytes holding one "resc" box of 18: an 8-byte header, then the
    // vertical and horizontal numerators and denominators, then the two exponents.
    uint8_t box[26] = {0, 0, 0, 26, 'r', 'e', 's', ' ', 0, 0, 0, 18, 'r', 'e', 's', 'c'};
    StoreBigEndian16(box + 16, ny);
    StoreBigEndian16(box + 18, dy);
    StoreBigEndian16(box + 20, nx);
    StoreBigEndian16(box + 22, dx);
    box[24] = static_cast<uint8_t>(ey);
    box[25] = static_cast<uint8_t>(ex);

    // Walks the top-level boxes. A length below 8 stops the walk without inserting anything, as
    // does a length running past the end.
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const uint32_t length = ReadBigEndian32(file.data() + at);
        if (length < 8 || length > file.size() - at)
            return;
        if (std::memcmp(file.data() + at + 4, "jp2h", 4) == 0) {
            // The header box grows by 26 bytes and the new box goes at its end.
            StoreBigEndian32(file.data() + at, length + sizeof box);
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at + length), box, box + sizeof box);
            return;
        }
        at += length;
    }
}

class JPEG2000ImageEncoder : public ImageEncoder {
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        // The alpha component, when present, is always the last one, and ReadRow is asked for it
        // so that each row holds `components` bytes a pixel.
        const bool alpha = raster.HasAlpha() || properties.hasAlpha;
        const int components = raster.ColorChannels() + (alpha ? 1 : 0);
        // OpenJPEG holds every sample as an int.
        if (int64_t{raster.width} * components * 4 > kWholeRasterBudget / raster.height)
            return false;
        const auto width = static_cast<uint32_t>(raster.width);
        const auto height = static_cast<uint32_t>(raster.height);

        // Four entries cover RGBA; only the first `components` are used.
        opj_image_cmptparm_t parameters[4] = {};
        for (opj_image_cmptparm_t &component : parameters) {
            component.dx = component.dy = 1;
            component.w = width;
            component.h = height;
            component.prec = 8;
        }
        OpenJPEGImage image(
            opj_image_create(static_cast<OPJ_UINT32>(components), parameters,
                             raster.model == ImageColorModel::Gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
        if (!image)
            return false;
        image->x1 = width;
        image->y1 = height;
        if (alpha)
            image->comps[components - 1].alpha = 1;
        std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(components));
        for (uint32_t y = 0; y < height; ++y) {
            if (!raster.ReadRow(static_cast<int32_t>(y), alpha, row.data()))
                return false;
            const size_t base = size_t{y} * width;
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < components; ++c)
                    image->comps[c].data[base + x] =
                        row[size_t{x} * static_cast<size_t>(components) + static_cast<size_t>(c)];
        }

        opj_cparameters_t settings;
        opj_set_default_encoder_parameters(&settings);
        const double quality = properties.Quality(kDefaultQuality);
        settings.tcp_numlayers = 1;
        settings.cp_disto_alloc = 1;
        // At full quality the reversible wavelet is used with rate 0, which OpenJPEG treats as
        // lossless.
        if (quality >= 1) {
            settings.irreversible = 0;
            settings.tcp_rates[0] = 0; // lossless
        } else {
            settings.irreversible = 1;
            // By default a compression ratio of 1:1 at the best quality up to 256:1 at the worst.
            settings.tcp_rates[0] =
                static_cast<float>(properties.jpeg2000Ratio.value_or(std::exp2(8 * (1 - quality))));
        }
        // The colour transform needs three colour components, so gray never gets it.
        settings.tcp_mct = properties.jpeg2000ColorTransform && components >= 3 ? 1 : 0;
        int resolutions = 1;
        // Adds a level while the smaller side still reaches 2^levels: a side of 10 gives 4, and
        // any side of 32 or more gives the cap of 6.
        while (resolutions < kMaximumResolutions && (uint32_t{1} << resolutions) <= std::min(width, height))
            ++resolutions;
        settings.numresolution = resolutions;

        // The JP2 codec writes the box structure that InsertResolution searches for "jp2h".
        OpenJPEGCodec codec(opj_create_compress(OPJ_CODEC_JP2));
        if (!codec)
            return false;
        SilenceOpenJPEG(codec.get());
        if (!opj_setup_encoder(codec.get(), &settings, image.get()))
            return false;

        // The file is built in memory because OpenJPEG seeks back within it and because the
        // resolution box is inserted afterwards.
        ImageMemorySink memory;
        OpenJPEGStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
        if (!stream)
            return false;
        opj_stream_set_write_function(stream.get(), WriteProc);
        opj_stream_set_skip_function(stream.get(), SkipProc);
        opj_stream_set_seek_function(stream.get(), SeekProc);
        opj_stream_set_user_data(stream.get(), &memory, nullptr);
        if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
            return false;
        stream.reset();

        if (properties.HasResolution())
            InsertResolution(memory.Bytes(), properties.dpiWidth, properties.dpiHeight);
        return sink.Write(memory.Bytes().data(), memory.Bytes().size()) && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeJPEG2000ImageEncoder() {
    return std::make_unique<JPEG2000ImageEncoder>();
}
