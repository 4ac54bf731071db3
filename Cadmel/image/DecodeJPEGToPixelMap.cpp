#include "image/DecodeJPEGToPixelMap.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/EXIFResolution.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <jerror.h>

namespace {

// Progressive files may hold any number of scans; more than this many is taken as damage.
constexpr int kMaxScans = 1000;

// Memory the decoder may use beside the pixel map: the whole-image coefficients of progressive files.
constexpr long kMaxWorkingMemory = 256L << 20;
// Scaled decoding offers scale_num / 8.
constexpr unsigned int kScaleDenominator = 8;

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

// The standard error manager with a way back to the loader; the library's message is kept here.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Everything one decode needs, kept out of the frame that calls setjmp.
struct JPEGDecode {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    bool created;
    XPixelMap *map;

    ~JPEGDecode() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        if (map)
            map->Release();
    }
};

extern "C" void ExitToLoader(j_common_ptr cinfo) {
    auto *error = reinterpret_cast<ErrorManager *>(cinfo->err);
    error->pub.format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings and traces are not printed.
extern "C" void DiscardMessage(j_common_ptr) {}

extern "C" void LimitScans(j_common_ptr cinfo) {
    auto *decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans)
        ERREXIT(cinfo, JERR_NOTIMPL);
}

extern "C" void InitSource(j_decompress_ptr) {}
extern "C" void TermSource(j_decompress_ptr) {}

// At the end of the data the decoder meets an end-of-image marker, as often as it asks.
extern "C" boolean FillInputBuffer(j_decompress_ptr cinfo) {
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

// A skip never passes the end of the data: beyond it nothing is left and the next fill supplies the marker.
extern "C" void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr *source = cinfo->src;
    const size_t skip = static_cast<unsigned long>(count) < source->bytes_in_buffer
                            ? static_cast<size_t>(count)
                            : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

// Resolution from the EXIF block of the first APP1 marker that has one; false when none does.
bool ReadEXIFFromMarkers(const jpeg_decompress_struct &cinfo, double &x, double &y) {
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && ReadEXIFResolution(marker->data, marker->data_length, x, y))
            return true;
    }
    return false;
}

void SetResolution(const jpeg_decompress_struct &cinfo, XPixelMap &map) {
    double x = 0;
    double y = 0;
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1) {
        x = cinfo.X_density;
        y = cinfo.Y_density;
    } else if (cinfo.saw_JFIF_marker && cinfo.density_unit == 2) {
        x = static_cast<float>(cinfo.X_density) * 254.0f / 100.0f;
        y = static_cast<float>(cinfo.Y_density) * 254.0f / 100.0f;
    } else {
        ReadEXIFFromMarkers(cinfo, x, y);
    }
    map.m_XResolution = x > 0 ? x : 96;
    map.m_YResolution = y > 0 ? y : 96;
}

// The libjpeg calls, between which the library may jump back here; no object with a destructor lives in
// this frame. Returns false after a library error. Codes thrown from here leave `state` to its owner.
// The largest scale n/8 at which the output has at most `maxPixels` pixels; the output size is computed.
void ChooseScale(jpeg_decompress_struct *cinfo, int64_t maxPixels) {
    cinfo->scale_denom = kScaleDenominator;
    for (unsigned int n = kScaleDenominator; n >= 1; --n) {
        cinfo->scale_num = n;
        jpeg_calc_output_dimensions(cinfo);
        if (int64_t{cinfo->output_width} * cinfo->output_height <= maxPixels)
            return;
    }
    XThrow(kAllocationFailed);
}

bool Decompress(JPEGDecode *state, const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    jpeg_decompress_struct *cinfo = &state->cinfo;
    if (setjmp(state->error.jump))
        return false;
    jpeg_create_decompress(cinfo);
    state->created = true;
    state->source.next_input_byte = bytes;
    state->source.bytes_in_buffer = static_cast<size_t>(length);
    state->source.init_source = InitSource;
    state->source.fill_input_buffer = FillInputBuffer;
    state->source.skip_input_data = SkipInputData;
    state->source.resync_to_restart = jpeg_resync_to_restart;
    state->source.term_source = TermSource;
    cinfo->src = &state->source;
    cinfo->mem->max_memory_to_use = kMaxWorkingMemory;
    state->progress.progress_monitor = LimitScans;
    cinfo->progress = &state->progress;
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);

    jpeg_read_header(cinfo, TRUE);
    ChooseScale(cinfo, maxPixels);
    const int components = cinfo->output_components;
    XColorSpace *space = nullptr;
    if (components == 4)
        space = GetDeviceCMYK();
    else if (components == 3)
        space = GetDeviceRGB();
    else if (components == 1)
        space = GetDeviceGray();
    else
        XThrow(kJPEGBadComponentCount);
    XPixelBudgetCheck(cinfo->output_width, cinfo->output_height, components + 1, kAllocationFailed);

    jpeg_start_decompress(cinfo);
    state->map = new XPixelMap(space, static_cast<int32_t>(cinfo->output_width),
                               static_cast<int32_t>(cinfo->output_height), nullptr);
    XPixelMap *map = state->map;
    SetResolution(*cinfo, *map);
    map->m_XResolution *= double(cinfo->output_width) / cinfo->image_width;
    map->m_YResolution *= double(cinfo->output_height) / cinfo->image_height;

    // Adobe writes CMYK and YCCK with every sample inverted and marks the file with its APP14 marker.
    const bool inverted = components == 4 && cinfo->saw_Adobe_marker;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * components, 1);
    const int channels = map->m_Channels;
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1)
            break;
        uint8_t *out = map->m_Samples + static_cast<size_t>(y) * map->m_Width * channels;
        const JSAMPLE *in = row[0];
        for (JDIMENSION x = 0; x < cinfo->output_width; ++x, out += channels, in += components) {
            for (int c = 0; c < components; ++c)
                out[c] = inverted ? static_cast<uint8_t>(255 - in[c]) : in[c];
            out[components] = 255;
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

} // namespace

XPixelMap *DecodeJPEGToPixelMap(const uint8_t *bytes, int64_t length, int64_t maxPixels) {
    auto state = std::make_unique<JPEGDecode>();
    state->cinfo.err = jpeg_std_error(&state->error.pub);
    state->error.pub.error_exit = ExitToLoader;
    state->error.pub.output_message = DiscardMessage;
    if (!bytes || length < 0 || !Decompress(state.get(), bytes, length, maxPixels))
        XThrow(kJPEGLibraryError);
    XPixelMap *map = state->map;
    state->map = nullptr;
    return map;
}
