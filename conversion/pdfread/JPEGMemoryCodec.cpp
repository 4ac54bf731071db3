/*
 * Decodes and encodes JPEG in memory through libjpeg, turning its errors into return values. Each
 * public call sets up a JPEGError whose exit handler longjmps back to the setjmp in Decode or
 * Encode, which then destroy the libjpeg object and report failure. Decoding reads from a fixed
 * buffer whose refill supplies an end marker. Encoding writes to a buffer that libjpeg allocates.
 */
#include "pdfread/JPEGMemoryCodec.h"

#include "imageio/WholeRasterBudget.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The error manager must come first: libjpeg passes only info->err, and the exit handler casts it
// back to JPEGError to find the jump buffer.
struct JPEGError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The formatted message is discarded, and the jump makes setjmp return 1 in Decode or Encode.
[[noreturn]] void JPEGMemoryErrorExit(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::longjmp(reinterpret_cast<JPEGError *>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

// An end-of-image marker handed out whenever the input is exhausted, so truncated data ends the
// image instead of stalling the decoder.
const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}

boolean JPEGMemorySourceFill(j_decompress_ptr info) {
    info->src->next_input_byte = kEndMarker;
    info->src->bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
}

// A skip past the end consumes whatever is left; the next fill then supplies the end marker.
void JPEGMemorySourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr *source = info->src;
    if (static_cast<size_t>(count) > source->bytes_in_buffer) {
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        return;
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// Runs the decoder; no object with a destructor lives in this frame, so the error jump is safe.
int Decode(jpeg_decompress_struct &info, JPEGError &error, jpeg_source_mgr &source, int32_t *colorModel,
           uint8_t **pixels, size_t *pixelSize, int32_t *width, int32_t *height, double *resolutionX,
           double *resolutionY) {
    // volatile keeps the pointer's value valid after longjmp returns to setjmp, so the error path
    // frees the right row.
    uint8_t *volatile row = nullptr;
    if (setjmp(error.jump)) {
        std::free(row);
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    info.src = &source;
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const int components = info.output_components;
    // Any other component count goes through the error exit, so Decode returns 1.
    if (components != 1 && components != 3 && components != 4)
        JPEGMemoryErrorExit(reinterpret_cast<j_common_ptr>(&info));
    *colorModel = components == 4 ? 4 : components == 3 ? 2 : 1;
    // Density unit 2 is dots per centimetre, scaled by 2.54: 118 becomes 299.72 dpi. Unit 1 is
    // already dpi, and any other unit leaves the resolutions as the caller set them.
    if (info.density_unit == 2) {
        *resolutionX = static_cast<float>(info.X_density) * 254.0f / 100.0f;
        *resolutionY = static_cast<float>(info.Y_density) * 254.0f / 100.0f;
    } else if (info.density_unit == 1) {
        *resolutionX = info.X_density;
        *resolutionY = info.Y_density;
    }
    const size_t rowBytes = size_t{info.output_width} * static_cast<size_t>(components);
    const size_t size = rowBytes * info.output_height;
    *width = static_cast<int32_t>(info.output_width);
    *height = static_cast<int32_t>(info.output_height);
    // The whole output must fit kWholeRasterBudget before anything is allocated.
    if (size > static_cast<size_t>(kWholeRasterBudget))
        JPEGMemoryErrorExit(reinterpret_cast<j_common_ptr>(&info));
    *pixels = static_cast<uint8_t *>(std::malloc(size));
    row = static_cast<uint8_t *>(std::malloc(rowBytes));
    if (!*pixels || !row)
        JPEGMemoryErrorExit(reinterpret_cast<j_common_ptr>(&info));
    *pixelSize = size;
    // Each scanline is read into the row buffer, then copied to its place at y times rowBytes in
    // the output.
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        for (size_t i = 0; i < rowBytes; ++i)
            (*pixels)[y * rowBytes + i] = row[i];
    }
    std::free(row);
    row = nullptr;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

bool Encode(jpeg_compress_struct &info, JPEGError &error, int32_t width, int32_t height,
            const uint8_t *pixels, int32_t colorSpace, int32_t components, uint8_t **buffer,
            unsigned long *size, double resolutionX, double resolutionY, int32_t quality) {
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // *buffer is null on entry, so libjpeg allocates the output and grows it as needed.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = static_cast<J_COLOR_SPACE>(colorSpace);
    jpeg_set_defaults(&info);
    info.write_JFIF_header = TRUE;
    // Density is written in dots per inch, truncated to 16 bits: 299.72 becomes 299.
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(resolutionX);
    info.Y_density = static_cast<UINT16>(resolutionY);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are packed with no padding, each width times components bytes apart.
        JSAMPROW rows[1] = {const_cast<uint8_t *>(pixels) + size_t(y) * size_t(width) * size_t(components)};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

int DecodeJPEGFromMemory(const uint8_t *bytes, size_t length, int32_t *colorModel, int32_t, uint8_t **pixels,
                         size_t *pixelSize, int32_t *width, int32_t *height, double *resolutionX,
                         double *resolutionY) {
    if (!bytes || !colorModel || !pixels || !pixelSize || !width || !height || !resolutionX || !resolutionY)
        return 1;
    *pixels = nullptr;
    jpeg_decompress_struct info{};
    JPEGError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGMemoryErrorExit;
    error.manager.output_message = IgnoreMessage;
    jpeg_source_mgr source{};
    source.next_input_byte = bytes;
    source.bytes_in_buffer = length;
    source.init_source = SourceNothing;
    source.fill_input_buffer = JPEGMemorySourceFill;
    source.skip_input_data = JPEGMemorySourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = SourceNothing;
    return Decode(info, error, source, colorModel, pixels, pixelSize, width, height, resolutionX,
                  resolutionY);
}

void EncodeJPEGToMemory(int32_t width, int32_t height, const uint8_t *pixels, int32_t colorSpace,
                        int32_t components, uint8_t **buffer, double resolutionX, double resolutionY,
                        size_t *bufferSize, int32_t quality) {
    *buffer = nullptr;
    *bufferSize = 0;
    if (!pixels || width <= 0 || height <= 0 || components <= 0)
        return;
    jpeg_compress_struct info{};
    JPEGError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGMemoryErrorExit;
    error.manager.output_message = IgnoreMessage;
    unsigned long size = 0;
    if (Encode(info, error, width, height, pixels, colorSpace, components, buffer, &size, resolutionX,
               resolutionY, quality)) {
        *bufferSize = size;
        return;
    }
    // A failed encode frees any partly written buffer, leaving the outputs null and 0.
    std::free(*buffer);
    *buffer = nullptr;
}
