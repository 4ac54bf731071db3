#include "image/JPEGMemorySource.h"

#include <jerror.h>

namespace {

// Progressive files may hold any number of scans; more than this many is taken as damage.
constexpr int kMaxScans = 1000;

// Memory the decoder may use beside its output: the whole-image coefficients of progressive files.
constexpr long kMaxWorkingMemory = 256L << 20;

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

extern "C" void ExitToDecoder(j_common_ptr cinfo) {
    auto *error = reinterpret_cast<JPEGErrorManager *>(cinfo->err);
    error->pub.format_message(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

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

} // namespace

void InstallJPEGErrorManager(jpeg_decompress_struct *cinfo, JPEGErrorManager *error) {
    cinfo->err = jpeg_std_error(&error->pub);
    error->pub.error_exit = ExitToDecoder;
    error->pub.output_message = DiscardMessage;
}

void InstallJPEGMemorySource(jpeg_decompress_struct *cinfo, jpeg_source_mgr *source,
                             jpeg_progress_mgr *progress, const uint8_t *bytes, int64_t length) {
    source->next_input_byte = bytes;
    source->bytes_in_buffer = static_cast<size_t>(length);
    source->init_source = InitSource;
    source->fill_input_buffer = FillInputBuffer;
    source->skip_input_data = SkipInputData;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = TermSource;
    cinfo->src = source;
    cinfo->mem->max_memory_to_use = kMaxWorkingMemory;
    progress->progress_monitor = LimitScans;
    cinfo->progress = progress;
}
