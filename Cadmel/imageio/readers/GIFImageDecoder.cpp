/*
 * Decodes a GIF held in memory frame by frame, drawing each frame onto an RGBA logical screen and
 * handing the composited screens to a DecodedImageHandOver. A frame's image stays on the screen
 * until the next frame starts; it is then copied into a pending image. That image is handed on
 * only once the next frame is drawn whole, so the last image handed can be marked as last.
 * Disposal 2 clears the previous frame's area and disposal 3 restores a saved copy of the screen,
 * both counted in the hand-over's budget. Damage after the first frame ends the file with the
 * images drawn so far; damage before any frame throws.
 */
#include "imageio/readers/ImageDecoders.h"

#include "XException.h"
#include "imageio/DecodedFileImage.h"
#include "imageio/ImageFileBudget.h"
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
    // Copies at most what remains after the position; past the end it returns 0.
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
    // Byte 0 is the block size, and bit 0 of the packed byte flags a transparent colour, whose
    // index is byte 4.
    if (extension[0] >= 4 && (extension[1] & 1))
        return extension[4];
    return -1;
}

// Frames read at most.
constexpr size_t kMaxFrames = 4096;

// The screen as an image to hand on: RGB, with alpha where any pixel is not opaque. A copy while the screen
// draws further frames (counted in `budget`); the last image takes the screen's own buffer.
DecodedFileImage ScreenImage(std::vector<uint8_t> &screen, int32_t width, int32_t height, bool last,
                             ImageFileBudget &budget) {
    DecodedFileImage image;
    image.width = width;
    image.height = height;
    // The alpha byte of each pixel is scanned; any value other than 255 keeps the image RGBA.
    for (size_t i = 3; i < screen.size() && !image.hasAlpha; i += 4)
        image.hasAlpha = screen[i] != 255;
    if (last) {
        // An opaque screen is packed from RGBA to RGB in place, front to back, since each write
        // lands at or before its read.
        if (!image.hasAlpha) {
            for (size_t i = 0, o = 0; i < screen.size(); i += 4, o += 3)
                std::memmove(&screen[o], &screen[i], 3);
            screen.resize(screen.size() / 4 * 3);
        }
        image.samples = std::move(screen);
        return image;
    }
    // A copy is counted before it is allocated; the screen itself was counted when it was created.
    budget.Add(XPixelBudgetCheck(width, height, image.BytesPerPixel(), kAllocationFailed));
    image.Allocate();
    if (image.hasAlpha) {
        std::memcpy(image.samples.data(), screen.data(), screen.size());
        return image;
    }
    for (size_t i = 0, o = 0; i < screen.size(); i += 4, o += 3)
        std::memcpy(&image.samples[o], &screen[i], 3);
    return image;
}

} // namespace

void DecodeGIFImages(const uint8_t *bytes, size_t length, DecodedImageHandOver &out) {
    MemoryInput input{bytes, length, 0};
    int error = 0;
    // DGifOpen reads the header and global colour map through ReadInput.
    const std::unique_ptr<GifFileType, GIFCloser> gif(DGifOpen(&input, ReadInput, &error));
    if (!gif)
        XThrow(kImageFileDamaged);
    ImageFileBudget &budget = out.Budget();
    // The logical screen as RGBA, premultiplied; what the previous frame asked to restore afterwards.
    std::vector<uint8_t> screen;
    std::vector<uint8_t> restore;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int64_t screenBytes = 0;
    int disposal = 0;
    GifImageDesc previous{};
    // The screen shows a frame not yet handed on: copied into `pending` when another frame starts, taken
    // by the last one. The copy is handed on once that frame is drawn whole, or as the last image when
    // it is damaged.
    bool shown = false;
    DecodedFileImage pending;
    bool hasPending = false;
    const auto keepShown = [&] {
        if (shown) {
            pending = ScreenImage(screen, screenWidth, screenHeight, false, budget);
            hasPending = true;
        }
        shown = false;
    };
    const auto handLast = [&] {
        if (hasPending)
            out.Hand(std::move(pending), false);
        else if (shown)
            out.Hand(ScreenImage(screen, screenWidth, screenHeight, true, budget), false);
    };
    for (;;) {
        // A damaged frame after the first ends the file.
        try {
            int transparent = -1;
            int nextDisposal = 0;
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            do {
                if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
                    // A damaged tail after the first frame ends the file.
                    if (!shown)
                        XThrow(kImageFileDamaged);
                    handLast();
                    return;
                }
                if (record == EXTENSION_RECORD_TYPE) {
                    int code = 0;
                    GifByteType *extension = nullptr;
                    if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR)
                        XThrow(kImageFileDamaged);
                    while (extension) {
                        if (code == GRAPHICS_EXT_FUNC_CODE) {
                            transparent = TransparentIndex(extension);
                            // Disposal is bits 2 to 4 of the packed byte: 0x09 gives (9 >> 2) & 7
                            // = 2, with transparency on.
                            nextDisposal = extension[0] >= 1 ? (extension[1] >> 2) & 7 : 0;
                        }
                        if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR)
                            XThrow(kImageFileDamaged);
                    }
                }
            } while (record != IMAGE_DESC_RECORD_TYPE && record != TERMINATE_RECORD_TYPE);
            if (record == TERMINATE_RECORD_TYPE) {
                if (!shown)
                    XThrow(kImageFileDamaged);
                handLast();
                return;
            }
            // Once the images handed plus the one on screen reach kMaxFrames, the screen is handed
            // as last without reading the next frame.
            if (out.Count() + (shown ? 1 : 0) >= kMaxFrames) {
                handLast();
                return;
            }
            keepShown();
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                XThrow(kImageFileDamaged);

            const GifImageDesc frame = gif->Image;
            const ColorMapObject *colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
            if (!colors || frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
                XThrow(kImageFileDamaged);
            // The screen is sized once, from the first frame; later frames are clipped to it in
            // putRow.
            if (screen.empty()) {
                // The logical screen holds the first frame; a screen smaller than it grows to it.
                screenWidth = std::max(gif->SWidth, frame.Left + frame.Width);
                screenHeight = std::max(gif->SHeight, frame.Top + frame.Height);
                // The frame's own size is checked too, since a row of indices of its width is
                // allocated.
                XPixelBudgetCheck(frame.Width, frame.Height, 1, kAllocationFailed);
                screenBytes = XPixelBudgetCheck(screenWidth, screenHeight, 4, kAllocationFailed);
                budget.Add(screenBytes);
                screen.assign(static_cast<size_t>(screenBytes), 0);
            } else if (disposal == 2) {
                for (int y = previous.Top; y < std::min(previous.Top + previous.Height, screenHeight); ++y)
                    for (int x = previous.Left; x < std::min(previous.Left + previous.Width, screenWidth);
                         ++x)
                        std::memset(&screen[(static_cast<size_t>(y) * screenWidth + x) * 4], 0, 4);
            } else if (disposal == 3 && !restore.empty()) {
                screen = restore;
            }
            // A frame that asks for restore saves the screen before it draws. The copy is counted
            // once, when first made, and released when no frame needs it.
            if (nextDisposal == 3 && restore.empty()) {
                budget.Add(screenBytes);
                restore = screen;
            } else if (nextDisposal == 3) {
                restore = screen;
            } else if (!restore.empty()) {
                restore = {};
                budget.Release(screenBytes);
            }

            std::vector<GifPixelType> indices(static_cast<size_t>(frame.Width));
            const auto putRow = [&](int y) {
                if (DGifGetLine(gif.get(), indices.data(), frame.Width) == GIF_ERROR)
                    XThrow(kImageFileDamaged);
                const int row = frame.Top + y;
                // Rows and columns beyond the screen are still read from the file to keep the
                // decoder in step, but they are not drawn.
                if (row >= screenHeight)
                    return;
                for (int x = 0; x < frame.Width && frame.Left + x < screenWidth; ++x) {
                    const int index = indices[static_cast<size_t>(x)];
                    // Transparent indices, and indices past the colour map, leave the screen pixel
                    // as it was.
                    if (index == transparent || index >= colors->ColorCount)
                        continue;
                    const GifColorType &color = colors->Colors[index];
                    uint8_t *out = &screen[(static_cast<size_t>(row) * screenWidth + frame.Left + x) * 4];
                    out[0] = color.Red;
                    out[1] = color.Green;
                    out[2] = color.Blue;
                    out[3] = 255;
                }
            };
            if (frame.Interlace) {
                // Interlaced rows come in four passes: a height of 10 gives rows 0 and 8, then 4,
                // then 2 and 6, then 1, 3, 5, 7 and 9.
                static constexpr int kStart[4] = {0, 4, 2, 1};
                static constexpr int kStep[4] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = kStart[pass]; y < frame.Height; y += kStep[pass])
                        putRow(y);
            } else {
                for (int y = 0; y < frame.Height; ++y)
                    putRow(y);
            }
            shown = true;
            // The pending image, drawn before this frame, is now known not to be the last.
            if (hasPending) {
                hasPending = false;
                out.Hand(std::move(pending), true);
                // A refusal from the receiver, or reaching maxImages, ends decoding.
                if (!out.Wants())
                    return;
            }
            // This frame would be the last allowed image, so it is handed as last instead of
            // reading on.
            if (out.Count() + 1 >= out.Limits().maxImages) {
                handLast();
                return;
            }
            disposal = nextDisposal;
            previous = frame;
        } catch (const XException &failure) {
            // Other failures, and damage before anything could be handed, propagate. Otherwise
            // what was drawn so far is handed as last.
            if (failure.code != kImageFileDamaged || (out.Count() == 0 && !hasPending && !shown))
                throw;
            handLast();
            return;
        }
    }
}
