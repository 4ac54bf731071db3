#include "image/DecodeJPEGToPixelMap.h"

#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "image/EXIFResolution.h"
#include "image/JPEGMemorySource.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "pixmap/XPixelMap.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace {

// Scaled decoding offers scale_num / 8.
constexpr unsigned int kScaleDenominator = 8;

// Everything one decode needs, kept out of the frame that calls setjmp.
struct JPEGDecode {
    jpeg_decompress_struct cinfo;
    JPEGErrorManager error;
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
    InstallJPEGMemorySource(cinfo, &state->source, &state->progress, bytes, length);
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
    InstallJPEGErrorManager(&state->cinfo, &state->error);
    if (!bytes || length < 0 || !Decompress(state.get(), bytes, length, maxPixels))
        XThrow(kJPEGLibraryError);
    XPixelMap *map = state->map;
    state->map = nullptr;
    return map;
}
