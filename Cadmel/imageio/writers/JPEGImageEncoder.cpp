/*
 * Compresses a raster to JPEG through libjpeg and streams the output to an image sink in 64 KiB
 * chunks. Write builds a JPEGJob that holds the sink, the chunk buffer and an optional EXIF block.
 * It points libjpeg's client_data at that job so the destination and error callbacks can find it,
 * then hands the job to Compress. The destination callbacks send the chunk to the sink each time
 * libjpeg fills it, and send the used part at the end. Any libjpeg error or failed sink write
 * longjmps back to Compress, which destroys the compressor and returns false, so sink.Finish runs
 * only after a complete compression.
 */
#include "imageio/writers/ImageEncoders.h"

#include "imageio/writers/ExifOrientation.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace {

// Quality when the caller gives none.
constexpr double kDefaultQuality = 0.8;
// Bytes the compressor fills before they go to the sink.
constexpr size_t kChunkBytes = 64 * 1024;

// One compression: libjpeg's errors jump back to Compress; nothing is printed.
struct JPEGJob {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf jump;
    jpeg_destination_mgr destination;
    ImageSink *sink;
    std::vector<uint8_t> *chunk;
    // The APP1 block with the orientation; null for none.
    const std::vector<uint8_t> *exif;
};

// Every libjpeg callback gets the job back through client_data, which Write sets to the job itself
// before Compress runs.
JPEGJob &JobOf(j_compress_ptr info) {
    return *static_cast<JPEGJob *>(info->client_data);
}

// Replaces libjpeg's default exit; the jump lands in the setjmp at the top of Compress with the
// value 1.
[[noreturn]] void ErrorExit(j_common_ptr info) {
    std::longjmp(static_cast<JPEGJob *>(info->client_data)->jump, 1);
}

// Keeps libjpeg from printing its warnings and trace messages.
void OutputMessage(j_common_ptr) {}

// Hands libjpeg the whole chunk as free space; it is called again after each flush to reuse the
// same buffer.
void InitDestination(j_compress_ptr info) {
    JPEGJob &job = JobOf(info);
    job.destination.next_output_byte = job.chunk->data();
    job.destination.free_in_buffer = job.chunk->size();
}

// libjpeg calls this only when the chunk is full, so the whole chunk is written; a failed sink
// write becomes a libjpeg error and so a jump out of Compress.
boolean EmptyOutputBuffer(j_compress_ptr info) {
    JPEGJob &job = JobOf(info);
    if (!job.sink->Write(job.chunk->data(), job.chunk->size()))
        ERREXIT(info, JERR_FILE_WRITE);
    InitDestination(info);
    return TRUE;
}

// Writes only the used part: with a 65536-byte chunk and 1000 bytes still free, 64536 bytes go
// out.
void TermDestination(j_compress_ptr info) {
    JPEGJob &job = JobOf(info);
    if (!job.sink->Write(job.chunk->data(), job.chunk->size() - job.destination.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

// Rounds to whole dots per inch and keeps the result in the 16-bit field's range: 299.6 becomes
// 300, and 0.2 rounds to 0, which is raised to 1.
uint16_t DensityOf(double dpi) {
    return static_cast<uint16_t>(std::clamp(std::lround(dpi), 1L, 65535L));
}

// Runs the compressor; no object with a destructor lives in this frame, so the error jump is safe.
bool Compress(JPEGJob &job, const ImageRaster &raster, const ImageProperties &properties, uint8_t *row) {
    jpeg_compress_struct &info = job.info;
    // Reached a second time through ErrorExit, when the compressor may be half built, so it is
    // destroyed before failure is reported.
    if (setjmp(job.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    job.destination.init_destination = InitDestination;
    job.destination.empty_output_buffer = EmptyOutputBuffer;
    job.destination.term_destination = TermDestination;
    info.dest = &job.destination;
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = raster.ColorChannels();
    info.in_color_space = raster.model == ImageColorModel::Gray   ? JCS_GRAYSCALE
                          : raster.model == ImageColorModel::CMYK ? JCS_CMYK
                                                                  : JCS_RGB;
    jpeg_set_defaults(&info);
    // A quality from 0 to 1 becomes libjpeg's 1 to 100 scale: the default 0.8 gives 80, and any
    // value outside that range is clamped.
    const long quality = std::lround(properties.Quality(kDefaultQuality) * 100);
    jpeg_set_quality(&info, static_cast<int>(std::clamp(quality, 1L, 100L)), TRUE);
    if (properties.HasResolution()) {
        // Density unit 1 means the densities are in dots per inch.
        info.density_unit = 1;
        info.X_density = DensityOf(properties.dpiWidth);
        info.Y_density = DensityOf(properties.dpiHeight);
    }
    jpeg_start_compress(&info, TRUE);
    // The APP1 marker has to go after jpeg_start_compress and before the first scanline.
    if (job.exif)
        jpeg_write_marker(&info, JPEG_APP0 + 1, job.exif->data(), static_cast<unsigned>(job.exif->size()));
    const size_t rowBytes = static_cast<size_t>(raster.width) * static_cast<size_t>(raster.ColorChannels());
    for (int32_t y = 0; y < raster.height; ++y) {
        // A row that cannot be read aborts the compression the same way a libjpeg error does.
        if (!raster.ReadRow(y, false, row))
            ERREXIT(&info, JERR_FILE_READ);
        // CMYK goes out inverted, as the Adobe marker that libjpeg writes with it tells readers.
        if (raster.model == ImageColorModel::CMYK)
            for (size_t i = 0; i < rowBytes; ++i)
                row[i] = static_cast<uint8_t>(255 - row[i]);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

class JPEGImageEncoder : public ImageEncoder {
public:
    // JPEG sides are 16-bit.
    int32_t MaximumSide() const override { return 65500; }
    bool Accepts(ImageColorModel) const override { return true; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties, ImageSink &sink) const override {
        // Sized for colour channels only, because Compress reads rows without alpha.
        std::vector<uint8_t> row(static_cast<size_t>(raster.width) *
                                 static_cast<size_t>(raster.ColorChannels()));
        std::vector<uint8_t> exif;
        if (properties.HasOrientation()) {
            // The APP1 payload is the Exif identifier and two zero bytes, followed by the
            // orientation block.
            static const uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
            const std::vector<uint8_t> block = MakeExifOrientation(properties.orientation);
            exif.assign(kHeader, kHeader + sizeof kHeader);
            exif.insert(exif.end(), block.begin(), block.end());
        }
        std::vector<uint8_t> chunk(kChunkBytes);
        // Zero-initialised; err and client_data must be set before Compress calls
        // jpeg_create_compress.
        JPEGJob job{};
        job.info.err = jpeg_std_error(&job.errors);
        job.info.client_data = &job;
        job.errors.error_exit = ErrorExit;
        job.errors.output_message = OutputMessage;
        job.sink = &sink;
        job.chunk = &chunk;
        job.exif = exif.empty() ? nullptr : &exif;
        return Compress(job, raster, properties, row.data()) && sink.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakeJPEGImageEncoder() {
    return std::make_unique<JPEGImageEncoder>();
}
