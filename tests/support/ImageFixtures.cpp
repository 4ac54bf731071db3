#include "ImageFixtures.h"

#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"

#include "FileBytes.h"
#include "ScratchFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <JXRGlue.h>
#undef min
#undef max

namespace {

void PutBigEndian32(Bytes &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The bytes a library wrote to the file.
Bytes ReadBack(const ScratchFile &file) {
    const std::string bytes = ReadFileBytes(file.Path());
    return Bytes(bytes.begin(), bytes.end());
}

// Runs `work` where a library error jumps back to `jump`; false after such an error. No local of this
// frame changes after setjmp.
template <typename Work> bool RunWithJump(std::jmp_buf &jump, Work &&work) {
    if (setjmp(jump))
        return false;
    work();
    return true;
}

} // namespace

Bytes PatternBytes(size_t count, uint32_t seed) {
    Bytes out(count);
    uint32_t state = seed * 2654435761u + 12345;
    for (auto &b : out) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

int Mul255(int x, int y) {
    const int v = x * y;
    return (v + ((v + 128) >> 8) + 128) >> 8;
}

Bytes PNGChunk(const char *type, const Bytes &data) {
    Bytes out;
    PutBigEndian32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    PutBigEndian32(out, static_cast<uint32_t>(crc));
    return out;
}

Bytes PNGHeaderData(uint32_t width, uint32_t height, int depth, int colorType, int interlace) {
    Bytes out;
    PutBigEndian32(out, width);
    PutBigEndian32(out, height);
    out.insert(out.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType), 0, 0,
                           static_cast<uint8_t>(interlace)});
    return out;
}

Bytes ZlibCompress(const Bytes &raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("compress");
    out.resize(size);
    return out;
}

Bytes PNGFile(const std::vector<Bytes> &chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes &c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes SimplePNG(uint32_t width, uint32_t height, int depth, int colorType, const Bytes &rawRows,
                const std::vector<Bytes> &extraChunks) {
    std::vector<Bytes> chunks = {PNGChunk("IHDR", PNGHeaderData(width, height, depth, colorType))};
    chunks.insert(chunks.end(), extraChunks.begin(), extraChunks.end());
    chunks.push_back(PNGChunk("IDAT", ZlibCompress(rawRows)));
    chunks.push_back(PNGChunk("IEND", {}));
    return PNGFile(chunks);
}

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

struct PNGReadSource {
    const Bytes *file;
    size_t position;
};

void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
    auto *source = static_cast<PNGReadSource *>(png_get_io_ptr(png));
    if (source->position + length > source->file->size())
        png_error(png, "short file");
    std::memcpy(data, source->file->data() + source->position, length);
    source->position += length;
}

int SamplesPerPixel(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGBA:
        return 4;
    default:
        return 1;
    }
}

} // namespace

Bytes WritePNGWithLibpng(const PNGSpec &spec, Bytes *samples) {
    const int spp = SamplesPerPixel(spec.colorType);
    const size_t rowBytes = (static_cast<size_t>(spec.width) * spp * spec.depth + 7) / 8;
    Bytes pixels = PatternBytes(rowBytes * spec.height, spec.width * 131 + spec.depth * 7 + spec.colorType);
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE && spec.depth == 8) {
        for (auto &b : pixels)
            b %= 180; // the palette's entries
    }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    Bytes alphas;
    const bool ok = RunWithJump(png_jmpbuf(png), [&] {
        png_set_write_fn(png, &out, AppendToVector, nullptr);
        png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType,
                     spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
        if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
            const int entries = std::min(1 << spec.depth, 180);
            const Bytes colors = PatternBytes(3 * entries, 99);
            for (int i = 0; i < entries; ++i)
                palette.push_back({colors[3 * i], colors[3 * i + 1], colors[3 * i + 2]});
            png_set_PLTE(png, info, palette.data(), entries);
            if (spec.transparency) {
                alphas = PatternBytes(entries > 1 ? entries - 1 : 1, 5);
                png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
            }
        } else if (spec.transparency) {
            // The first pixel's samples are the transparent colour.
            png_color_16 value{};
            auto sample = [&](int i) -> png_uint_16 {
                if (spec.depth == 16)
                    return static_cast<png_uint_16>((pixels[2 * i] << 8) | pixels[2 * i + 1]);
                if (spec.depth == 8)
                    return pixels[i];
                return static_cast<png_uint_16>(pixels[0] >> (8 - spec.depth));
            };
            if (spp == 1) {
                value.gray = sample(0);
            } else {
                value.red = sample(0);
                value.green = sample(1);
                value.blue = sample(2);
            }
            png_set_tRNS(png, info, nullptr, 0, &value);
        }
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < spec.height; ++y)
                png_write_row(png, pixels.data() + y * rowBytes);
        }
        png_write_end(png, info);
    });
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("libpng write");
    if (samples)
        *samples = pixels;
    return out;
}

Bytes ReadPNGWithLibpng(const Bytes &file, int &width, int &height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes rgba;
    std::vector<png_bytep> rows;
    PNGReadSource source{&file, 0};
    const bool ok = RunWithJump(png_jmpbuf(png), [&] {
        png_set_read_fn(png, &source, ReadFromVector);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        rgba.resize(static_cast<size_t>(width) * height * 4);
        rows.resize(height);
        for (int y = 0; y < height; ++y)
            rows[y] = rgba.data() + static_cast<size_t>(y) * width * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    });
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        throw std::runtime_error("libpng read");
    return rgba;
}

namespace {

struct JPEGFailure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JPEGFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JPEGFailure *>(cinfo->err)->jump, 1);
}

void JPEGQuiet(j_common_ptr) {}

} // namespace

Bytes WriteJPEGWithLibjpeg(const JPEGSpec &spec) {
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    switch (spec.kind) {
    case JPEGKind::Gray:
        components = 1;
        space = JCS_GRAYSCALE;
        break;
    case JPEGKind::RGB:
        break;
    case JPEGKind::CMYK:
    case JPEGKind::CMYKWithoutAdobe:
        components = 4;
        space = JCS_CMYK;
        break;
    case JPEGKind::TwoComponents:
        components = 2;
        space = JCS_UNKNOWN;
        break;
    }
    const Bytes pixels = PatternBytes(static_cast<size_t>(spec.width) * spec.height * components, 17);
    jpeg_compress_struct cinfo{};
    JPEGFailure failure{};
    cinfo.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = JPEGFail;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&cinfo);
    const bool ok = RunWithJump(failure.jump, [&] {
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = spec.width;
        cinfo.image_height = spec.height;
        cinfo.input_components = components;
        cinfo.in_color_space = space;
        jpeg_set_defaults(&cinfo);
        jpeg_set_colorspace(&cinfo, space);
        jpeg_set_quality(&cinfo, 100, TRUE);
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = static_cast<UINT8>(spec.densityUnit);
        cinfo.X_density = static_cast<UINT16>(spec.xDensity);
        cinfo.Y_density = static_cast<UINT16>(spec.yDensity);
        if (spec.kind == JPEGKind::CMYKWithoutAdobe)
            cinfo.write_Adobe_marker = FALSE;
        if (spec.progressive)
            jpeg_simple_progression(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        if (!spec.exif.empty())
            jpeg_write_marker(&cinfo, JPEG_APP0 + 1, spec.exif.data(),
                              static_cast<unsigned>(spec.exif.size()));
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) *
                                                                    spec.width * components);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        std::free(buffer);
        throw std::runtime_error("libjpeg write");
    }
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes ReadJPEGWithLibjpeg(const Bytes &file, int &components) {
    jpeg_decompress_struct cinfo{};
    JPEGFailure failure{};
    cinfo.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = JPEGFail;
    failure.pub.output_message = JPEGQuiet;
    Bytes out;
    jpeg_create_decompress(&cinfo);
    const bool ok = RunWithJump(failure.jump, [&] {
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        components = cinfo.output_components;
        const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * components;
        out.resize(rowBytes * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.data() + rowBytes * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    });
    jpeg_destroy_decompress(&cinfo);
    if (!ok)
        throw std::runtime_error("libjpeg read");
    return out;
}

Bytes WriteTIFFWithLibtiff(const TIFFSpec &spec, Bytes *samples) {
    int channels = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    switch (spec.color) {
    case TIFFColor::Gray:
        break;
    case TIFFColor::RGB:
        channels = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    case TIFFColor::RGBA:
        channels = 4;
        photometric = PHOTOMETRIC_RGB;
        break;
    case TIFFColor::CMYK:
        channels = 4;
        photometric = PHOTOMETRIC_SEPARATED;
        break;
    }
    const Bytes pixels = PatternBytes(static_cast<size_t>(spec.width) * spec.height * channels, 23);
    const int sampleBytes = spec.bits / 8;
    const size_t rowBytes = static_cast<size_t>(spec.width) * channels * sampleBytes;
    Bytes raw(rowBytes * spec.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (sampleBytes == 1) {
            raw[i] = pixels[i];
        } else {
            const uint16_t v = static_cast<uint16_t>(pixels[i] * 257);
            std::memcpy(raw.data() + 2 * i, &v, 2);
        }
    }
    const ScratchFile file;
    TIFF *tiff = TIFFOpen(file.Path().c_str(), "w");
    if (!tiff)
        throw std::runtime_error("TIFFOpen");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.color == TIFFColor::RGBA) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (spec.color == TIFFColor::CMYK)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (spec.resolution) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, spec.xResolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, spec.yResolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, spec.resolutionUnit);
    }
    if (spec.tiled) {
        const int tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        const size_t pixelBytes = static_cast<size_t>(channels) * sampleBytes;
        Bytes buffer(static_cast<size_t>(tile) * tile * pixelBytes);
        for (int ty = 0; ty < spec.height; ty += tile) {
            for (int tx = 0; tx < spec.width; tx += tile) {
                std::fill(buffer.begin(), buffer.end(), 0);
                for (int y = 0; y < tile && ty + y < spec.height; ++y) {
                    const int columns = std::min(tile, spec.width - tx);
                    std::memcpy(buffer.data() + y * tile * pixelBytes,
                                raw.data() + (ty + y) * rowBytes + tx * pixelBytes, columns * pixelBytes);
                }
                TIFFWriteTile(tiff, buffer.data(), tx, ty, 0, 0);
            }
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
        for (int y = 0; y < spec.height; ++y)
            TIFFWriteScanline(tiff, raw.data() + y * rowBytes, y, 0);
    }
    TIFFClose(tiff);
    if (samples)
        *samples = pixels;
    return ReadBack(file);
}

Bytes WriteJPEGXRWithJxrlib(const Bytes &samples, int width, int height, int channels, bool cmyk,
                            float resolution) {
    const PKPixelFormatGUID *format = &GUID_PKPixelFormat24bppRGB;
    COLORFORMAT colorFormat = YUV_444;
    if (channels == 1) {
        format = &GUID_PKPixelFormat8bppGray;
        colorFormat = Y_ONLY;
    } else if (channels == 4 && cmyk) {
        format = &GUID_PKPixelFormat32bppCMYK;
        colorFormat = CMYK;
    } else if (channels == 4) {
        format = &GUID_PKPixelFormat32bppBGRA; // the encoder's format with alpha
    }
    const ScratchFile file;
    WMPStream *stream = nullptr;
    PKImageEncode *encoder = nullptr;
    if (Failed(CreateWS_File(&stream, file.Path().c_str(), "wb")) ||
        Failed(PKImageEncode_Create_WMP(&encoder)))
        throw std::runtime_error("jxrlib encoder");
    CWMIStrCodecParam parameters{};
    parameters.cfColorFormat = colorFormat;
    parameters.bdBitDepth = BD_LONG;
    parameters.bfBitstreamFormat = FREQUENCY;
    parameters.bProgressiveMode = TRUE;
    parameters.olOverlap = OL_ONE;
    parameters.sbSubband = SB_ALL;
    parameters.uAlphaMode = channels == 4 && !cmyk ? 2 : 0;
    parameters.uiDefaultQPIndex = 1;
    Bytes pixels = samples;
    if (format == &GUID_PKPixelFormat32bppBGRA) {
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
    }
    const bool ok = !Failed(encoder->Initialize(encoder, stream, &parameters, sizeof parameters));
    if (parameters.uAlphaMode == 2)
        encoder->WMP.wmiSCP_Alpha.uiDefaultQPIndex = 1;
    const bool written = ok && !Failed(encoder->SetPixelFormat(encoder, *format)) &&
                         !Failed(encoder->SetSize(encoder, width, height)) &&
                         !Failed(encoder->SetResolution(encoder, resolution, resolution)) &&
                         !Failed(encoder->WritePixels(encoder, height, pixels.data(), width * channels));
    encoder->Release(&encoder);
    if (!written)
        throw std::runtime_error("jxrlib encode");
    return ReadBack(file);
}

Bytes WriteWithOurEncoder(const char *type, int width, int height) {
    const Bytes samples = PatternBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 7);
    ImageRaster raster;
    raster.width = width;
    raster.height = height;
    raster.samples = samples.data();
    raster.bytesPerRow = int64_t{width} * 4;
    raster.alpha = ImageAlpha::Last;
    ImageMemorySink sink;
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(type);
    if (!encoder || !encoder->Encode(raster, ImageProperties{}, sink))
        return {};
    return sink.Bytes();
}

Bytes ICNSFile(const std::vector<std::pair<std::string, Bytes>> &entries) {
    Bytes file = {'i', 'c', 'n', 's', 0, 0, 0, 0};
    for (const auto &[type, data] : entries) {
        file.insert(file.end(), type.begin(), type.begin() + 4);
        const size_t size = data.size() + 8;
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<uint8_t>(size >> shift));
        file.insert(file.end(), data.begin(), data.end());
    }
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(file.size() >> (24 - 8 * i));
    return file;
}

Bytes ClassicIconPlanes() {
    // A literal of 16 bytes, then runs of 130 and 110 (codes 255 and 235); one plane is 256 bytes.
    Bytes planes = {15};
    for (int x = 0; x < 16; ++x)
        planes.push_back(static_cast<uint8_t>(16 * x));
    planes.insert(planes.end(), {255, 255, 235, 255});
    for (uint8_t value : {0, 128})
        planes.insert(planes.end(), {255, value, 251, value});
    return planes;
}
