// Draws one photo-sized image the way the raster device does, many times: reduced to its device size by
// ScalePixmapCached with the weight caches (as for repeated draws of one image), then painted with
// XPaintImage axis-aligned, enlarged and turned onto a white RGB page. Beside it, the kit's pixman scaler
// reduces the same pixels to the same size, as a yardstick. Prints one line per stage and the result line.
// Sets the malloc thresholds of the application.
//
// image_paint [--size W H] [--repeat N] [--page W H]

#include "HarnessArguments.h"
#include "ProgramUsage.h"

#include "FVProgramEntry.h"
#include "XException.h"
#include "color/XDeviceColorSpaces.h"
#include "imaging/ARGBImage.h"
#include "imaging/ImageScaling.h"
#include "pixmap/ScalePixmapCached.h"
#include "pixmap/XPixelMap.h"
#include "raster/XDrawAffine.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Runs `body` `repeat` times and prints the stage's wall and processor time per run.
void Stage(const char *name, int repeat, const std::function<void()> &body) {
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    for (int i = 0; i < repeat; ++i)
        body();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("%s wall_ms_per_run=%.2f cpu_ms_per_run=%.2f\n", name, ms / repeat, cpu / repeat);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "image_paint [--size W H] [--repeat N] [--page W H]");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    int width = 2400, height = 1800, repeat = 20, pageWidth = 1240, pageHeight = 1754;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        bool ok = false;
        if (option == "--size" && i + 2 < argc)
            ok = ParseNumber(argv[++i], width) && ParseNumber(argv[++i], height);
        else if (option == "--repeat" && i + 1 < argc)
            ok = ParseNumber(argv[++i], repeat);
        else if (option == "--page" && i + 2 < argc)
            ok = ParseNumber(argv[++i], pageWidth) && ParseNumber(argv[++i], pageHeight);
        if (!ok || width < 2 || height < 2 || repeat < 1 || pageWidth < 1 || pageHeight < 1)
            return usage.Wrong();
    }
    const auto start = Clock::now();
    const char *result = "ok";
    try {
        XPixelMapPtr image(new XPixelMap(GetDeviceRGB(), width, height, nullptr));
        ARGBImage argb;
        argb.Allocate(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = image->PixelAt(x, y);
                p[0] = uint8_t(x * 7 + y);
                p[1] = uint8_t(x ^ y);
                p[2] = uint8_t(y * 3);
                p[3] = 255;
                argb.pixels[size_t(y) * width + x] =
                    0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        XPixelMapPtr page(new XPixelMap(GetDeviceRGB(), pageWidth, pageHeight, nullptr));
        const XIntRect bounds = page->GetBounds();
        const double w = pageWidth * 0.8, h = w * height / width;
        XScaleCache cacheX, cacheY;

        Stage("scale_cached", repeat, [&] {
            XPixelMapPtr(ScalePixmapCached(image.get(), &bounds, &cacheX, &cacheY, 20.25, 30.5, w, h));
        });
        Stage("scale_uncached", repeat, [&] {
            XPixelMapPtr(ScalePixmapCached(image.get(), &bounds, nullptr, nullptr, 20.25, 30.5, w, h));
        });
        Stage("pixman_scale", repeat, [&] { ScaleImage(argb, int32_t(w), int32_t(h)); });
        XPixelMapPtr reduced(ScalePixmapCached(image.get(), &bounds, &cacheX, &cacheY, 20, 30, w, h));
        Stage("paint_exact", repeat, [&] {
            XPaintImage(page.get(), bounds, nullptr, reduced.get(),
                        XMatrix(reduced->m_Width, 0, 0, reduced->m_Height, 20, 30), 255);
        });
        XPixelMapPtr tile(ScalePixmapCached(image.get(), nullptr, nullptr, nullptr, 0, 0, 300, 225));
        Stage("paint_enlarged", repeat, [&] {
            XPaintImage(page.get(), bounds, nullptr, tile.get(), XMatrix(w, 0, 0, h, 20, 30), 255);
        });
        const XMatrix turn = XMatrix::Rotate(30);
        Stage("paint_turned_alpha", repeat, [&] {
            XPaintImage(page.get(), bounds, nullptr, reduced.get(),
                        XMatrix(turn.a * w * 0.7, turn.b * w * 0.7, turn.c * h * 0.7, turn.d * h * 0.7,
                                pageWidth * 0.4, 10),
                        200);
        });
    } catch (const XException &error) {
        std::printf("code=%d ", error.code);
        result = "failed";
    }
    PrintResultLine(result, Clock::now() - start);
    return result[0] == 'o' ? 0 : 1;
}
