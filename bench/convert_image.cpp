// Converts one image file through the kit's image converter (WebP for format 24) and prints the result,
// the wall time and the peak memory. The image is written into a temporary file that takes the output's
// place only when the run ends "ok". A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) lets the conversion
// end, removes its temporary files and writes nothing: a new name stays absent and an existing file keeps its
// bytes. A failure says why on standard error. When OUT is standard output, only the image goes there; the
// messages and the result line go to standard error. A negative size or a unit other than 1 to 6 is refused
// with the usage.
//
// convert_image [--format CODE] [--width W --height H --unit U --fit F] [--color-mode M] [--rotate DEG]
//               [--sharpen] [--text-stamp TEXT] IN OUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "StopSignalObserver.h"
#include "XException.h"
#include "imaging/ImageToImage.h"
#include "kit/KitColor.h"
#include "kit/KitFont.h"
#include "kit/MemoryShortage.h"
#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr char kSynopsis[] = "convert_image [--format CODE] [--width W --height H --unit U --fit F] "
                             "[--color-mode M] [--rotate DEG] [--sharpen] [--text-stamp TEXT] IN OUT";

// A stamp near the lower left corner of a 550 x 550 reference, in white with a shadow.
void SetTextStamp(ImageConversion &conversion, const char *text) {
    WatermarkOptions &stamp = conversion.watermarkOptions;
    conversion.addTextWatermark = 1;
    stamp.text = text;
    stamp.referenceSize = {550, 550};
    stamp.textOrigin = {20, 20};
    stamp.textEndPoint = {220, 60};
    stamp.font = std::make_shared<KitFont>(KitFont{"DejaVu Sans"});
    stamp.fontSize = 24;
    stamp.textColor = std::make_shared<KitColor>(KitColor{1, 1, 1, 1});
    stamp.textAlpha = 0.8;
    stamp.hasShadow = 1;
    stamp.shadowColor = std::make_shared<KitColor>(KitColor{0, 0, 0, 1});
    stamp.shadowBlur = 4;
    stamp.shadowOffsetX = 2;
    stamp.shadowOffsetY = -2;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, kSynopsis);
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    ImageConversion conversion;
    conversion.options.imageFormat = 4;
    conversion.options.quality = 0.85;
    ImageResizeOptions &resize = conversion.resizeOptions;
    resize.unit = 2;
    resize.fitMode = 2;
    resize.allowEnlarging = 1;
    const auto option = [&](std::string_view name, HarnessArguments &values) {
        if (name == "--format")
            return values.Value(conversion.options.imageFormat);
        if (name == "--width" || name == "--height") {
            resize.resizeEnabled = resize.resizeBySize = 1;
            double &side = name == "--width" ? resize.width : resize.height;
            return values.Value(side) && side >= 0;
        }
        // Percent, pixels, inches, centimetres, millimetres, points.
        if (name == "--unit")
            return values.Value(resize.unit) && resize.unit >= 1 && resize.unit <= 6;
        if (name == "--fit")
            return values.Value(resize.fitMode);
        if (name == "--color-mode")
            return values.Value(conversion.options.colorMode);
        if (name == "--rotate")
            return values.Value(conversion.rotationAngle);
        if (name == "--sharpen") {
            resize.sharpen = 1;
            return true;
        }
        if (name == "--text-stamp") {
            const char *text = nullptr;
            if (!values.Text(text))
                return false;
            SetTextStamp(conversion, text);
            return true;
        }
        return false;
    };
    const char *input = nullptr;
    const char *output = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, output))
        return usage.Wrong();
    conversion.sourceURL = input;
    StopSignalObserver observer;
    conversion.progressCallback = observer.Callback();
    CatchHarnessStopSignals();
    CatchFileSizeLimit();
    const std::string written = KeepStandardOutputForFile(output);

    XSafeOutputFile file;
    return RunAndPrintResult([&] {
        try {
            file.Open(written, input);
        } catch (const XException &failure) {
            PrintOpenFailure("convert_image", output, failure.code, file);
            return "failed";
        }
        conversion.destinationURL = file.WritePath();
        const bool converted = ConvertImageFile(&conversion);
        const char *result = ResultOfRun(converted);
        if (std::string_view(result) == "cancelled")
            return result;
        if (!converted) {
            std::string cause = UnreadableInputCause(input);
            if (cause.empty() && MemoryShortages() > 0)
                cause = std::string(input) + " needs more memory than can be had";
            const int writeError = cause.empty() ? UnreportedWriteError(file.Folder()) : 0;
            if (writeError != 0)
                PrintWriteFailure("convert_image", output, writeError, file);
            else
                PrintFailure("convert_image",
                             cause.empty() ? std::string(input) + " could not be converted" : cause);
            return result;
        }
        if (!file.Commit()) {
            // A stop signal ends the wait for a pipe's reader: the run was cancelled.
            if (StopSignalReceived())
                return "cancelled";
            PrintWriteFailure("convert_image", output, file.Error(), file);
            return "failed";
        }
        return result;
    });
}
