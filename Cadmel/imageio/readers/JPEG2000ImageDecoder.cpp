/*
 * Decodes JPEG 2000 through OpenJPEG into 8-bit samples. Before the codec runs, CheckSizeSegment
 * rejects a SIZ size beyond the pixel budget or too many tiles. The header the codec reads is then
 * checked again, leaving room for its 32-bit component buffers. After decoding, each component is
 * validated, and every output pixel samples its components at 8 bits, premultiplied when alpha is
 * present.
 */
#include "imageio/readers/ImageDecoders.h"

#include "ByteOrder.h"
#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/OpenJPEGHandles.h"
#include "imageio/readers/OpenJPEGMemoryInput.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>

namespace {

// One sample of a component as 8 bits.
uint8_t Sample(const opj_image_comp_t &component, uint32_t x, uint32_t y) {
    // A component subsampled by dx covers x / dx. Clamping to its last column keeps edge pixels
    // inside the buffer. A dx of zero counts as one.
    const uint32_t cx = std::min(x / std::max(component.dx, 1u), component.w - 1);
    const uint32_t cy = std::min(y / std::max(component.dy, 1u), component.h - 1);
    int64_t value = component.data[static_cast<size_t>(cy) * component.w + cx];
    // Signed samples are shifted to unsigned: at precision 8, -128 becomes 0 and 127 becomes 255.
    if (component.sgnd)
        value += int64_t{1} << (component.prec - 1);
    const int64_t maximum = (int64_t{1} << component.prec) - 1;
    value = std::clamp<int64_t>(value, 0, maximum);
    // Above 8 bits the low bits are dropped, so a 12-bit 4095 gives 255. At 8 bits or fewer the
    // values are stretched, so a 1-bit 1 gives 255.
    return static_cast<uint8_t>(component.prec > 8 ? value >> (component.prec - 8) : value * 255 / maximum);
}

// Checks the image and tile grid of the codestream's SIZ segment before the codec reads it: the image within
// the pixel budget, at most the 65535 tiles a codestream can number. A file without one is left to the codec.
void CheckSizeSegment(const uint8_t *bytes, size_t length) {
    static constexpr uint8_t kStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
    const uint8_t *siz = std::search(bytes, bytes + length, kStart, kStart + 4);
    // Needs both markers, two 16-bit fields and eight 32-bit fields. A missing or cut-off segment
    // leaves the checks to the codec.
    if (static_cast<size_t>(bytes + length - siz) < 4 + 2 + 2 + 32)
        return;
    const uint8_t *p = siz + 8;
    // Width and height are the image extent minus its offset; the tile size follows.
    const int64_t width = int64_t{ReadBigEndian32(p)} - ReadBigEndian32(p + 8);
    const int64_t height = int64_t{ReadBigEndian32(p + 4)} - ReadBigEndian32(p + 12);
    const int64_t tileWidth = ReadBigEndian32(p + 16);
    const int64_t tileHeight = ReadBigEndian32(p + 20);
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0)
        XThrow(kImageFileDamaged);
    XPixelBudgetCheck(width, height, 4, kAllocationFailed);
    // Tiles across times tiles down, each rounded up: a 1000 by 500 image with 256-pixel tiles has
    // 4 by 2 tiles.
    if ((width + tileWidth - 1) / tileWidth * ((height + tileHeight - 1) / tileHeight) > 65535)
        XThrow(kImageFileDamaged);
}

} // namespace

DecodedFileImage DecodeJPEG2000Image(const uint8_t *bytes, size_t length) {
    CheckSizeSegment(bytes, length);
    // Data starting with the codestream start marker is read as bare J2K; anything else is read as
    // JP2 boxes.
    const bool codestream = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0x4F;
    OpenJPEGCodec codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        XThrow(kAllocationFailed);
    SilenceOpenJPEG(codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    OpenJPEGMemory memory{bytes, length, 0};
    const OpenJPEGStream stream = MakeOpenJPEGMemoryInput(memory);
    opj_image_t *raw = nullptr;
    if (!stream || !opj_setup_decoder(codec.get(), &parameters) ||
        !opj_read_header(stream.get(), codec.get(), &raw))
        XThrow(kImageFileDamaged);
    const OpenJPEGImage image(raw);
    const uint32_t count = image->numcomps;
    if (count == 0 || count > 16 || !image->comps || image->x1 <= image->x0 || image->y1 <= image->y0)
        XThrow(kImageFileDamaged);
    const int64_t width = int64_t{image->x1} - image->x0;
    const int64_t height = int64_t{image->y1} - image->y0;
    // The decoder holds every component as 32-bit samples, and the image is made beside them.
    XPixelBudgetCheck(width, height, int64_t{count} * 4 + 4, kAllocationFailed);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        XThrow(kImageFileDamaged);
    // Sample shifts by the precision, so each component needs data, a nonzero size and a precision
    // from 1 to 31.
    for (uint32_t c = 0; c < count; ++c) {
        const opj_image_comp_t &component = image->comps[c];
        if (!component.data || component.w == 0 || component.h == 0 || component.prec < 1 ||
            component.prec > 31)
            XThrow(kImageFileDamaged);
    }

    DecodedFileImage out;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    // Four or more components tagged CMYK give CMYK. Otherwise one or two components give gray and
    // three or more give RGB.
    const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && count >= 4;
    out.model = cmyk ? ImageColorModel::CMYK : count < 3 ? ImageColorModel::Gray : ImageColorModel::RGB;
    const bool alpha = !cmyk && (count == 2 || count >= 4);
    if (alpha)
        out.model = ImageColorModel::RGB;
    out.hasAlpha = alpha;
    out.Allocate();
    const int colors = cmyk ? 4 : count >= 3 ? 3 : 1;
    // Two components are gray with alpha in component 1; four or more non-CMYK components take
    // alpha from component 3. Gray with alpha becomes RGB, with colors 1 making all three channels
    // read component 0.
    const uint32_t alphaIndex = count == 2 ? 1 : 3;
    uint8_t *p = out.samples.data();
    for (uint32_t y = 0; y < static_cast<uint32_t>(out.height); ++y)
        for (uint32_t x = 0; x < static_cast<uint32_t>(out.width); ++x) {
            const int a = alpha ? Sample(image->comps[alphaIndex], x, y) : 255;
            for (int c = 0; c < (out.model == ImageColorModel::Gray   ? 1
                                 : out.model == ImageColorModel::CMYK ? 4
                                                                      : 3);
                 ++c) {
                // Premultiplied with rounding: value 200 under alpha 128 stores (25600 + 127) /
                // 255 = 100.
                const int value = Sample(image->comps[colors == 1 ? 0 : c], x, y);
                *p++ = static_cast<uint8_t>(alpha ? (value * a + 127) / 255 : value);
            }
            if (alpha)
                *p++ = static_cast<uint8_t>(a);
        }
    return out;
}
