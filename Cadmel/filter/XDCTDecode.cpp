/*
 * Decodes JPEG data with libjpeg on demand. The first read creates the decompressor over the
 * filter's input, reads the header, sets the colour space and scale, and starts decompression.
 * Later reads pull scanlines. Library errors long-jump back into the small StartDecompress and
 * ReadScanline helpers, which report failure so that the member functions can throw. After each
 * library call the input cursor is moved up to libjpeg's position. Rows that fit in the caller's
 * buffer are decoded straight into it, and a row that does not fit is staged in m_Row and handed
 * out over later reads.
 */
#include "filter/XDCTDecode.h"

#include "XException.h"
#include "image/JPEGMemorySource.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cstring>

// The libjpeg state, kept out of the frames that call setjmp.
struct XDCTDecode::Decoder {
    jpeg_decompress_struct cinfo;
    JPEGErrorManager error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    // Set only once jpeg_create_decompress has run, so the destructor never destroys a struct that
    // was not created.
    bool created = false;
    bool started = false;

    ~Decoder() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

namespace {

// The libjpeg calls up to the first scanline; false after a library error. No object with a destructor
// lives in this frame.
bool StartDecompress(jpeg_decompress_struct *cinfo, JPEGErrorManager *error, int colorTransform,
                     int reduction, bool *budgetExceeded) {
    // setjmp returns nonzero when the error manager jumps back after a libjpeg error; the locals
    // here have no destructors, so nothing is left undestroyed by the jump.
    if (setjmp(error->jump))
        return false;
    jpeg_read_header(cinfo, TRUE);
    cinfo->dct_method = JDCT_IFAST;
    // -1 picks the transform from the component count: three components take YCbCr, any other
    // count none; an Adobe marker's own flag overrides both.
    int transform = colorTransform == -1 ? (cinfo->num_components == 3 ? 1 : 0) : colorTransform;
    if (cinfo->saw_Adobe_marker)
        transform = cinfo->Adobe_transform;
    if (cinfo->num_components == 4)
        cinfo->jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
    else if (cinfo->num_components == 3)
        cinfo->jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
    // Reduction 1, 2 or 3 gives scale 8/8, 4/8 or 2/8 (8 / 3 is 2 in integer division), that is
    // full, half or quarter size.
    cinfo->scale_num = 8 / reduction;
    cinfo->scale_denom = 8;
    jpeg_calc_output_dimensions(cinfo);
    // The output size is checked against the pixel budget before any row buffer is sized; for
    // example 10000 x 10000 x 3 components gives 300 million bytes to compare.
    if (int64_t{cinfo->output_width} * cinfo->output_height * cinfo->output_components >
        kPixelBudgetMaxBytes) {
        *budgetExceeded = true;
        return false;
    }
    jpeg_start_decompress(cinfo);
    return true;
}

// Reads one scanline into `row`; false after a library error, `*read` 0 when none came.
bool ReadScanline(jpeg_decompress_struct *cinfo, JPEGErrorManager *error, uint8_t *row, JDIMENSION *read) {
    if (setjmp(error->jump))
        return false;
    JSAMPROW rows[1] = {row};
    *read = jpeg_read_scanlines(cinfo, rows, 1);
    return true;
}

} // namespace

XDCTDecode::XDCTDecode(XBuffer *buffer, int colorTransform, int reduction)
    : XDecodeFilter(buffer), m_ColorTransform(colorTransform), m_Reduction(std::clamp(reduction, 1, 3)) {}

XDCTDecode::XDCTDecode(const void *bytes, int64_t length, int colorTransform, int reduction)
    : XDecodeFilter(bytes, length), m_ColorTransform(colorTransform),
      m_Reduction(std::clamp(reduction, 1, 3)) {}

XDCTDecode::~XDCTDecode() = default;

void XDCTDecode::SyncInput() {
    // Past the data the source points at its own end-of-image marker.
    const uint8_t *next = m_Decoder->source.next_input_byte;
    // A pointer outside the input range is ignored and leaves m_In unchanged.
    if (next >= m_In && next <= m_InEnd)
        m_In = next;
}

void XDCTDecode::Start() {
    m_Decoder = std::make_unique<Decoder>();
    Decoder &d = *m_Decoder;
    InstallJPEGErrorManager(&d.cinfo, &d.error);
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    InstallJPEGMemorySource(&d.cinfo, &d.source, &d.progress, m_In, m_InEnd - m_In);
    bool budgetExceeded = false;
    const bool started = StartDecompress(&d.cinfo, &d.error, m_ColorTransform, m_Reduction, &budgetExceeded);
    // The cursor is synced before any throw, so the input consumed by the header is accounted for
    // even on failure.
    SyncInput();
    // The budget check comes first, so an oversized image reports kAllocationFailed rather than
    // the generic decode failure.
    if (budgetExceeded)
        XThrow(kAllocationFailed);
    if (!started)
        XThrow(kDCTDecodeFailed);
    d.started = true;
    // One output row is width times components bytes; for example 640 x 3 gives 1920.
    m_Row.resize(size_t(int64_t{d.cinfo.output_width} * d.cinfo.output_components));
}

int64_t XDCTDecode::ReadDecodeStream(void *bytes, int64_t n) {
    if (!m_Decoder)
        Start();
    jpeg_decompress_struct &cinfo = m_Decoder->cinfo;
    auto *out = static_cast<uint8_t *>(bytes);
    const int64_t rowSize = int64_t(m_Row.size());
    int64_t produced = 0;
    while (produced < n) {
        // Leftover bytes of a staged row are handed out before any new scanline is read.
        if (m_RowRead < m_RowEnd) {
            const int64_t count = std::min(n - produced, m_RowEnd - m_RowRead);
            std::memcpy(out + produced, m_Row.data() + m_RowRead, size_t(count));
            produced += count;
            m_RowRead += count;
            continue;
        }
        // m_Ended records a scanline read that returned no row, which ends the data even when the
        // scanline count says rows remain.
        if (m_Ended || cinfo.output_scanline >= cinfo.output_height)
            break;
        // Whole rows go straight to the caller; a row that does not fit waits in the row buffer.
        const bool direct = n - produced >= rowSize;
        JDIMENSION read = 0;
        const bool ok =
            ReadScanline(&cinfo, &m_Decoder->error, direct ? out + produced : m_Row.data(), &read);
        SyncInput();
        if (!ok)
            XThrow(kDCTDecodeFailed);
        if (read == 0) {
            m_Ended = true;
            break;
        }
        if (direct) {
            produced += rowSize;
        } else {
            // The staged row is drained by the copy at the top of the next loop turn.
            m_RowRead = 0;
            m_RowEnd = rowSize;
        }
    }
    return produced;
}
