#include "cairo/XImageEncoders.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>

#include <jerror.h>

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

bool UsableSize(int32_t width, int32_t height) {
    return width > 0 && height > 0;
}

double Quality(double quality) {
    if (!(quality > 0))
        return 0;
    return std::min(quality, 1.0);
}

// Appends `length` bytes to `out`; false when memory runs out.
bool Append(std::vector<uint8_t> &out, const uint8_t *bytes, size_t length) {
    try {
        out.insert(out.end(), bytes, bytes + length);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// JPEG through libjpeg: errors jump back to RunJPEG; nothing is printed.

struct JPEGJob {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf jump;
    jpeg_destination_mgr destination;
    std::vector<uint8_t> chunk;
    std::vector<JSAMPLE> row;
    std::vector<uint8_t> *out;
    bool created;
};

JPEGJob &JobOf(j_common_ptr cinfo) {
    return *static_cast<JPEGJob *>(cinfo->client_data);
}

extern "C" void JPEGErrorExit(j_common_ptr cinfo) {
    std::longjmp(JobOf(cinfo).jump, 1);
}

extern "C" void JPEGOutputMessage(j_common_ptr) {}

extern "C" void JPEGInitDestination(j_compress_ptr cinfo) {
    JPEGJob &job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
    job.destination.next_output_byte = job.chunk.data();
    job.destination.free_in_buffer = job.chunk.size();
}

extern "C" boolean JPEGEmptyOutputBuffer(j_compress_ptr cinfo) {
    JPEGJob &job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!Append(*job.out, job.chunk.data(), job.chunk.size()))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    job.destination.next_output_byte = job.chunk.data();
    job.destination.free_in_buffer = job.chunk.size();
    return TRUE;
}

extern "C" void JPEGTermDestination(j_compress_ptr cinfo) {
    JPEGJob &job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!Append(*job.out, job.chunk.data(), job.chunk.size() - job.destination.free_in_buffer))
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Holds no object with a destructor, since libjpeg's errors leave it by longjmp.
bool RunJPEG(JPEGJob &job, const uint8_t *rgba, int32_t width, int32_t height, int quality) {
    job.cinfo.err = jpeg_std_error(&job.error);
    job.error.error_exit = JPEGErrorExit;
    job.error.output_message = JPEGOutputMessage;
    if (setjmp(job.jump))
        return false;
    jpeg_create_compress(&job.cinfo);
    job.created = true;
    job.cinfo.client_data = &job;
    job.destination.init_destination = JPEGInitDestination;
    job.destination.empty_output_buffer = JPEGEmptyOutputBuffer;
    job.destination.term_destination = JPEGTermDestination;
    job.cinfo.dest = &job.destination;
    job.cinfo.image_width = static_cast<JDIMENSION>(width);
    job.cinfo.image_height = static_cast<JDIMENSION>(height);
    job.cinfo.input_components = 3;
    job.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job.cinfo);
    jpeg_set_quality(&job.cinfo, quality, TRUE);
    jpeg_start_compress(&job.cinfo, TRUE);
    while (job.cinfo.next_scanline < job.cinfo.image_height) {
        const uint8_t *source = rgba + static_cast<size_t>(job.cinfo.next_scanline) * width * 4;
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                job.row[static_cast<size_t>(x) * 3 + c] = source[x * 4 + c];
        JSAMPROW rows[1] = {job.row.data()};
        jpeg_write_scanlines(&job.cinfo, rows, 1);
    }
    jpeg_finish_compress(&job.cinfo);
    return true;
}

// JPEG 2000 through OpenJPEG, into memory.

struct MemoryStream {
    std::vector<uint8_t> *out;
    size_t position;
};

OPJ_SIZE_T StreamWrite(void *buffer, OPJ_SIZE_T length, void *data) {
    auto &stream = *static_cast<MemoryStream *>(data);
    try {
        if (stream.out->size() < stream.position + length)
            stream.out->resize(stream.position + length);
    } catch (const std::bad_alloc &) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    std::copy_n(static_cast<const uint8_t *>(buffer), length, stream.out->begin() + stream.position);
    stream.position += length;
    return length;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void *data) {
    auto &stream = *static_cast<MemoryStream *>(data);
    if (count < 0 && static_cast<size_t>(-count) > stream.position)
        return -1;
    stream.position = static_cast<size_t>(static_cast<OPJ_OFF_T>(stream.position) + count);
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void *data) {
    if (position < 0)
        return OPJ_FALSE;
    static_cast<MemoryStream *>(data)->position = static_cast<size_t>(position);
    return OPJ_TRUE;
}

void QuietHandler(const char *, void *) {}

struct OpenJPEGObjects {
    opj_image_t *image = nullptr;
    opj_codec_t *codec = nullptr;
    opj_stream_t *stream = nullptr;

    ~OpenJPEGObjects() {
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
        if (image)
            opj_image_destroy(image);
    }
};

// PNG through libpng: errors jump back to RunPNG; nothing is printed.

extern "C" void PNGError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

extern "C" void PNGWarning(png_structp, png_const_charp) {}

extern "C" void PNGWrite(png_structp png, png_bytep data, png_size_t length) {
    auto &out = *static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    if (!Append(out, data, length))
        png_error(png, "out of memory");
}

extern "C" void PNGFlush(png_structp) {}

// Holds no object with a destructor, since libpng's errors leave it by longjmp.
bool RunPNG(png_structp png, png_infop info, const uint8_t *rgba, int32_t width, int32_t height,
            std::vector<uint8_t> &out) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, PNGWrite, PNGFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y)
        png_write_row(png, rgba + static_cast<size_t>(y) * width * 4);
    png_write_end(png, info);
    return true;
}

} // namespace

bool EncodeJPEG(const uint8_t *rgba, int32_t width, int32_t height, double quality,
                std::vector<uint8_t> &out) {
    out.clear();
    if (!UsableSize(width, height))
        return false;
    JPEGJob job{};
    job.chunk.resize(kChunkBytes);
    job.row.resize(static_cast<size_t>(width) * 3);
    job.out = &out;
    const int percent = std::clamp(static_cast<int>(std::lround(Quality(quality) * 100)), 1, 100);
    const bool encoded = RunJPEG(job, rgba, width, height, percent);
    if (job.created)
        jpeg_destroy_compress(&job.cinfo);
    if (!encoded)
        out.clear();
    return encoded && !out.empty();
}

bool EncodeJPEG2000(const uint8_t *rgba, int32_t width, int32_t height, double quality,
                    std::vector<uint8_t> &out) {
    out.clear();
    if (!UsableSize(width, height))
        return false;
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    parameters.cp_disto_alloc = 1;
    const double q = Quality(quality);
    if (q >= 1) {
        parameters.tcp_rates[0] = 0;
        parameters.irreversible = 0;
    } else {
        parameters.tcp_rates[0] = static_cast<float>(1 + 49 * (1 - q));
        parameters.irreversible = 1;
    }
    // Every resolution level halves the image; the smallest must keep at least one pixel.
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) > 0)
        ++levels;
    parameters.numresolution = levels;

    opj_image_cmptparm_t components[3] = {};
    for (opj_image_cmptparm_t &component : components) {
        component.dx = component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(width);
        component.h = static_cast<OPJ_UINT32>(height);
        component.prec = 8;
        component.sgnd = 0;
    }
    OpenJPEGObjects objects;
    objects.image = opj_image_create(3, components, OPJ_CLRSPC_SRGB);
    if (!objects.image)
        return false;
    objects.image->x0 = objects.image->y0 = 0;
    objects.image->x1 = static_cast<OPJ_UINT32>(width);
    objects.image->y1 = static_cast<OPJ_UINT32>(height);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < pixels; ++i)
            objects.image->comps[c].data[i] = rgba[i * 4 + c];

    objects.codec = opj_create_compress(OPJ_CODEC_JP2);
    if (!objects.codec)
        return false;
    opj_set_error_handler(objects.codec, QuietHandler, nullptr);
    opj_set_warning_handler(objects.codec, QuietHandler, nullptr);
    opj_set_info_handler(objects.codec, QuietHandler, nullptr);
    if (!opj_setup_encoder(objects.codec, &parameters, objects.image))
        return false;
    objects.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (!objects.stream)
        return false;
    MemoryStream memory{&out, 0};
    opj_stream_set_user_data(objects.stream, &memory, nullptr);
    opj_stream_set_write_function(objects.stream, StreamWrite);
    opj_stream_set_skip_function(objects.stream, StreamSkip);
    opj_stream_set_seek_function(objects.stream, StreamSeek);
    const bool encoded = opj_start_compress(objects.codec, objects.image, objects.stream) &&
                         opj_encode(objects.codec, objects.stream) &&
                         opj_end_compress(objects.codec, objects.stream);
    if (!encoded)
        out.clear();
    return encoded && !out.empty();
}

bool EncodePNG(const uint8_t *rgba, int32_t width, int32_t height, std::vector<uint8_t> &out) {
    out.clear();
    if (!UsableSize(width, height))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGError, PNGWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const bool encoded = info && RunPNG(png, info, rgba, width, height, out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!encoded)
        out.clear();
    return encoded && !out.empty();
}
