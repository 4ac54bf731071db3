/*
 * Decodes JPEG 2000 from memory. DecodeImage runs OpenJPEG over the buffer and hands back an owned
 * image. DecodeJPEG2000FromData then checks the components, chooses the channel layout and packs
 * the samples to eight bits.
 */
#include "pdfread/JPEG2000MemoryDecoder.h"

#include "imageio/OpenJPEGHandles.h"
#include "imageio/WholeRasterBudget.h"
#include "imageio/readers/OpenJPEGMemoryInput.h"
#include "kit/MemoryShortage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

opj_image_t *DecodeImage(const std::vector<uint8_t> &data) {
    // A codestream starts with the SOC marker FF 4F, and anything else is opened as JP2. The
    // caller has already checked that at least two bytes are present.
    const bool codestream = data[0] == 0xFF && data[1] == 0x4F;
    OpenJPEGCodec codec(opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        return nullptr;
    SilenceOpenJPEG(codec.get());
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return nullptr;
    OpenJPEGMemory memory{data.data(), data.size(), 0};
    const OpenJPEGStream stream = MakeOpenJPEGMemoryInput(memory);
    if (!stream)
        return nullptr;
    opj_image_t *raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw))
        return nullptr;
    // The image is wrapped only after opj_read_header succeeds, so a failed decode frees it;
    // release at the end hands ownership to the caller.
    OpenJPEGImage image(raw);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return nullptr;
    return image.release();
}

} // namespace

int DecodeJPEG2000FromData(const std::vector<uint8_t> &data, std::vector<uint8_t> *pixels, int32_t, int32_t,
                           int32_t *colorModel, int32_t *components, std::vector<uint8_t> *iccProfile) {
    if (data.size() < 2 || !pixels || !colorModel || !components)
        return -1;
    const OpenJPEGImage image(DecodeImage(data));
    if (!image || image->numcomps == 0 || !image->comps)
        return -1;
    const opj_image_comp_t &first = image->comps[0];
    const uint32_t count = image->numcomps;
    if (first.prec < 1 || first.prec > 31)
        return -1;
    for (uint32_t c = 0; c < count; ++c) {
        const opj_image_comp_t &component = image->comps[c];
        if (component.w != first.w || component.h != first.h || component.prec != first.prec ||
            !component.data)
            return -1;
    }
    int64_t g, x;
    // g counts colour channels and x one extra channel. Four sRGB or sYCC components are RGB plus
    // alpha, four in another space are CMYK, and two are gray plus alpha. Five or more give four
    // colour channels and one extra, and one or three components have no extra.
    if (count == 4 && (image->color_space == OPJ_CLRSPC_SRGB || image->color_space == OPJ_CLRSPC_SYCC)) {
        g = 3;
        x = 1;
    } else if (count == 2) {
        g = 1;
        x = 1;
    } else {
        g = std::min<int64_t>(count, 4);
        x = count > 4 ? 1 : 0;
    }
    if (*colorModel == 0)
        *colorModel = g == 4 ? 3 : g == 3 ? 2 : 1;
    *components = static_cast<int32_t>(count);

    const int64_t width = first.w;
    const int64_t height = first.h;
    // Keeps width times height times count within kWholeRasterBudget by dividing the budget by
    // height first.
    if (width == 0 || height == 0 || width * count > kWholeRasterBudget / height)
        return -1;
    // Signed samples are offset to start at zero, and deeper samples are shifted down to eight
    // bits: a 12-bit signed -2048 becomes 0, and 2047 becomes 4095 >> 4 = 255.
    const int64_t offset = first.sgnd ? int64_t{1} << (first.prec - 1) : 0;
    const int shift = first.prec > 8 ? static_cast<int>(first.prec) - 8 : 0;
    const int64_t samples = g + x;
    try {
        std::vector<uint8_t> buffer(static_cast<size_t>(width * height * count));
        for (int64_t i = 0, n = width * height; i < n; ++i)
            for (int64_t c = 0; c < samples; ++c)
                buffer[static_cast<size_t>(i * samples + c)] =
                    static_cast<uint8_t>((image->comps[c].data[i] + offset) >> shift);
        if (iccProfile)
            iccProfile->assign(image->icc_profile_buf, image->icc_profile_buf + image->icc_profile_len);
        *pixels = std::move(buffer);
    } catch (const std::bad_alloc &) {
        // An allocation failure is counted for MemoryShortages and reported as -1, like any other
        // failure.
        NoteMemoryShortage();
        return -1;
    }
    return 0;
}
