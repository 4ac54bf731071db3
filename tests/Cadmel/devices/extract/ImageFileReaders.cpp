#include "ImageFileReaders.h"

#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Big32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
uint32_t Big16(const uint8_t *p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t Little32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t Little16(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

struct JPEGErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JPEGErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JPEGErrors *>(info->err)->jump, 1);
}
void JPEGSilence(j_common_ptr) {}

bool DecompressJPEG(jpeg_decompress_struct &info, JPEGErrors &errors, const Bytes &file,
                    DecodedImage &image) {
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.channels = 3;
    if (info.density_unit == 1) {
        image.dpiX = info.X_density;
        image.dpiY = info.Y_density;
    }
    image.samples.resize(static_cast<size_t>(image.width) * 3 * static_cast<size_t>(image.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row =
            image.samples.data() + size_t{info.output_scanline} * static_cast<size_t>(image.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void OPJSilence(const char *, void *) {}

// The capture resolution box inside the JP2 header, in dots per inch.
void ReadJP2Resolution(const Bytes &file, DecodedImage &image) {
    auto findBox = [&](size_t from, size_t to, const char *type, size_t &start, size_t &end) {
        for (size_t at = from; at + 8 <= to;) {
            const uint32_t length = Big32(file.data() + at);
            if (length < 8 || length > to - at)
                return false;
            if (std::memcmp(file.data() + at + 4, type, 4) == 0) {
                start = at + 8;
                end = at + length;
                return true;
            }
            at += length;
        }
        return false;
    };
    size_t headerStart, headerEnd, resStart, resEnd, rescStart, rescEnd;
    if (!findBox(0, file.size(), "jp2h", headerStart, headerEnd) ||
        !findBox(headerStart, headerEnd, "res ", resStart, resEnd) ||
        !findBox(resStart, resEnd, "resc", rescStart, rescEnd) || rescEnd - rescStart != 10)
        return;
    const uint8_t *p = file.data() + rescStart;
    const double vertical = Big16(p) / double(Big16(p + 2)) * std::pow(10.0, static_cast<int8_t>(p[8]));
    const double horizontal = Big16(p + 4) / double(Big16(p + 6)) * std::pow(10.0, static_cast<int8_t>(p[9]));
    image.dpiX = horizontal * 0.0254;
    image.dpiY = vertical * 0.0254;
}

struct PNGRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PNGRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

bool DecodePNG(PNGRead &read, std::FILE *file, DecodedImage &image) {
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_init_io(read.png, file);
    png_read_png(read.png, read.info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_bit_depth(read.png, read.info) != 8)
        return false;
    const int type = png_get_color_type(read.png, read.info);
    if (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA)
        return false;
    image.width = static_cast<int>(png_get_image_width(read.png, read.info));
    image.height = static_cast<int>(png_get_image_height(read.png, read.info));
    image.channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    png_uint_32 x, y;
    int unit;
    if (png_get_pHYs(read.png, read.info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER) {
        image.dpiX = x * 0.0254;
        image.dpiY = y * 0.0254;
    }
    png_bytepp rows = png_get_rows(read.png, read.info);
    const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
    for (int r = 0; r < image.height; ++r)
        image.samples.insert(image.samples.end(), rows[r], rows[r] + rowBytes);
    return true;
}

int TIFFSilence(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

} // namespace

std::optional<DecodedImage> ReadJPEGFile(const std::filesystem::path &path) {
    const Bytes file = ReadAll(path);
    if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8)
        return std::nullopt;
    DecodedImage image;
    jpeg_decompress_struct info{};
    JPEGErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JPEGErrorExit;
    errors.base.output_message = JPEGSilence;
    if (!DecompressJPEG(info, errors, file, image))
        return std::nullopt;
    return image;
}

std::optional<DecodedImage> ReadJPEG2000File(const std::filesystem::path &path) {
    opj_stream_t *stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    if (!stream)
        return std::nullopt;
    opj_codec_t *codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, OPJSilence, nullptr);
    opj_set_warning_handler(codec, OPJSilence, nullptr);
    opj_set_info_handler(codec, OPJSilence, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t *decoded = nullptr;
    const bool ok = opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &decoded) &&
                    opj_decode(codec, stream, decoded) && opj_end_decompress(codec, stream);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    std::unique_ptr<opj_image_t, void (*)(opj_image_t *)> owned(decoded, opj_image_destroy);
    if (!ok || !decoded || decoded->numcomps < 3 || decoded->numcomps > 4)
        return std::nullopt;

    DecodedImage image;
    image.width = static_cast<int>(decoded->comps[0].w);
    image.height = static_cast<int>(decoded->comps[0].h);
    image.channels = static_cast<int>(decoded->numcomps);
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    image.samples.resize(pixels * static_cast<size_t>(image.channels));
    for (int c = 0; c < image.channels; ++c) {
        if (decoded->comps[c].prec != 8 || decoded->comps[c].w != decoded->comps[0].w ||
            decoded->comps[c].h != decoded->comps[0].h)
            return std::nullopt;
        for (size_t i = 0; i < pixels; ++i)
            image.samples[i * static_cast<size_t>(image.channels) + static_cast<size_t>(c)] =
                static_cast<uint8_t>(decoded->comps[c].data[i]);
    }
    ReadJP2Resolution(ReadAll(path), image);
    return image;
}

std::optional<DecodedImage> ReadPNGFile(const std::filesystem::path &path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    PNGRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    read.info = png_create_info_struct(read.png);
    DecodedImage image;
    if (!DecodePNG(read, file.get(), image))
        return std::nullopt;
    return image;
}

std::optional<DecodedImage> ReadTIFFFile(const std::filesystem::path &path) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, TIFFSilence, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TIFFSilence, nullptr);
    TIFF *tiff = TIFFOpenExt(path.c_str(), "r", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::nullopt;
    std::unique_ptr<TIFF, void (*)(TIFF *)> owned(tiff, TIFFClose);

    uint32_t width = 0, height = 0;
    uint16_t samplesPerPixel = 0, bits = 0, compression = 0, planar = 0, photometric = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return std::nullopt;
    if (bits != 8 || planar != PLANARCONFIG_CONTIG || photometric != PHOTOMETRIC_RGB ||
        (samplesPerPixel != 3 && samplesPerPixel != 4))
        return std::nullopt;

    DecodedImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.channels = samplesPerPixel;
    image.tiffCompression = compression;
    uint16_t extraCount = 0;
    uint16_t *extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount == 1)
        image.tiffExtraSample = extra[0];
    float x = 0, y = 0;
    uint16_t unit = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) &&
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) && unit == RESUNIT_INCH) {
        image.dpiX = x;
        image.dpiY = y;
    }
    const size_t rowBytes = size_t{width} * samplesPerPixel;
    image.samples.resize(rowBytes * height);
    for (uint32_t row = 0; row < height; ++row)
        if (TIFFReadScanline(tiff, image.samples.data() + row * rowBytes, row, 0) != 1)
            return std::nullopt;
    return image;
}

std::optional<DecodedImage> ReadBMPFile(const std::filesystem::path &path) {
    const Bytes file = ReadAll(path);
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || Little32(file.data() + 2) != file.size() ||
        Little32(file.data() + 14) != 40 || Little16(file.data() + 26) != 1 ||
        Little16(file.data() + 28) != 24 || Little32(file.data() + 30) != 0)
        return std::nullopt;
    const uint32_t offset = Little32(file.data() + 10);
    const auto width = static_cast<int32_t>(Little32(file.data() + 18));
    const auto height = static_cast<int32_t>(Little32(file.data() + 22));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t{3};
    if (offset + stride * size_t(height) != file.size())
        return std::nullopt;

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.dpiX = static_cast<int32_t>(Little32(file.data() + 38)) * 0.0254;
    image.dpiY = static_cast<int32_t>(Little32(file.data() + 42)) * 0.0254;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = file.data() + offset + size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            image.samples.push_back(row[x * 3 + 2]);
            image.samples.push_back(row[x * 3 + 1]);
            image.samples.push_back(row[x * 3]);
        }
    }
    return image;
}
