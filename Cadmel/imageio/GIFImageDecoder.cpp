/*
 * Decodes the first image of a GIF held in memory into an RGB or RGBA DecodedFileImage. giflib
 * reads from a MemoryInput cursor through ReadInput, and GIFCloser closes it when the decode
 * returns or throws. Records are walked up to the first image descriptor, keeping the transparent
 * index of the last graphic control extension met on the way. That frame's rows, interlaced or
 * not, are then mapped through its local colour table, or else the global one, onto a canvas at
 * least as large as the logical screen.
 */
#include "imageio/ImageDecoders.h"

#include "XException.h"
#include "imageio/ImageDecoder.h"
#include "pixmap/XPixelBudgetCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <gif_lib.h>

namespace {

struct MemoryInput {
    const uint8_t *data;
    size_t length;
    size_t position;
};

int ReadInput(GifFileType *gif, GifByteType *buffer, int size) {
    auto *input = static_cast<MemoryInput *>(gif->UserData);
    // Copies at most what is left, so a read past the end returns fewer bytes than asked and never
    // reads beyond the buffer; a non-positive size copies nothing.
    const size_t count = size <= 0 ? 0 : std::min(static_cast<size_t>(size), input->length - input->position);
    std::memcpy(buffer, input->data + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

struct GIFCloser {
    void operator()(GifFileType *gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The transparent index of a graphic control extension, -1 for none.
int TransparentIndex(const GifByteType *extension) {
    // extension[0] is the block's length and bit 0 of the packed byte at [1] says whether an index
    // is present; a block shorter than four bytes gives none.
    if (extension[0] >= 4 && (extension[1] & 1))
        return extension[4];
    return -1;
}

} // namespace

DecodedFileImage DecodeGIFImage(const uint8_t *bytes, size_t length) {
    MemoryInput input{bytes, length, 0};
    int error = 0;
    const std::unique_ptr<GifFileType, GIFCloser> gif(DGifOpen(&input, ReadInput, &error));
    if (!gif)
        XThrow(kImageFileDamaged);
    int transparent = -1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            XThrow(kImageFileDamaged);
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                XThrow(kImageFileDamaged);
            while (extension) {
                if (code == GRAPHICS_EXT_FUNC_CODE)
                    transparent = TransparentIndex(extension);
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                    XThrow(kImageFileDamaged);
            }
        }
    } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR)
        XThrow(kImageFileDamaged);

    const GifImageDesc &frame = gif->Image;
    const ColorMapObject *colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        XThrow(kImageFileDamaged);
    // The logical screen holds the frame; a screen smaller than the frame grows to it.
    DecodedFileImage image;
    // Example: a 100x80 screen with a 100-wide frame at left 10 gives a 110-wide image, which then
    // needs alpha because the frame leaves pixels uncovered.
    image.width = std::max(gif->SWidth, frame.Left + frame.Width);
    image.height = std::max(gif->SHeight, frame.Top + frame.Height);
    XPixelBudgetCheck(frame.Width, frame.Height, 1, kAllocationFailed);
    image.hasAlpha = transparent >= 0 || image.width > frame.Width || image.height > frame.Height;
    image.Allocate();

    std::vector<GifPixelType> indices(static_cast<size_t>(frame.Width));
    const auto putRow = [&](int y) {
        if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR)
            XThrow(kImageFileDamaged);
        uint8_t *out = image.samples.data() + image.BytesPerRow() * (frame.Top + y) +
                       int64_t{frame.Left} * image.BytesPerPixel();
        for (int x = 0; x < frame.Width; ++x, out += image.BytesPerPixel()) {
            const int index = indices[static_cast<size_t>(x)];
            // Transparent pixels and indices beyond the colour table are left as Allocate made
            // them.
            if (index == transparent || index >= colors->ColorCount)
                continue;
            const GifColorType &color = colors->Colors[index];
            out[0] = color.Red;
            out[1] = color.Green;
            out[2] = color.Blue;
            if (image.hasAlpha)
                out[3] = 255;
        }
    };
    if (frame.Interlace) {
        // Rows of an interlaced frame arrive in four passes; for a height of 5 the order is 0, 4,
        // 2, 1, 3, so each line read is placed on its own row.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < frame.Height; y += kStep[pass])
                putRow(y);
    } else {
        for (int y = 0; y < frame.Height; ++y)
            putRow(y);
    }
    return image;
}
