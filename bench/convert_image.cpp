// Converts one image file through the kit's image converter (WebP for format 24) and prints the result,
// the wall time and the peak memory. The image is written into a temporary file that takes the output's
// place only when the run ends "ok". SIGINT or SIGTERM lets the conversion end, removes its temporary
// files and writes nothing: a new name stays absent and an existing file keeps its bytes. A failure says
// why on standard error.
//
// convert_image [--format CODE] [--width W --height H --unit U --fit F] [--color-mode M] [--rotate DEG]
//               [--sharpen] [--text-stamp TEXT] IN OUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HarnessFailures.h"
#include "StopSignalObserver.h"
#include "XException.h"
#include "imaging/ImageToImage.h"
#include "kit/KitColor.h"
#include "kit/KitFont.h"
#include "stream/XSafeOutputFile.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fputs(
        "usage: convert_image [--format CODE] [--width W --height H --unit U --fit F] [--color-mode M] "
        "[--rotate DEG] [--sharpen] [--text-stamp TEXT] IN OUT\n",
        stderr);
    return 2;
}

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
            return values.Value(name == "--width" ? resize.width : resize.height);
        }
        if (name == "--unit")
            return values.Value(resize.unit);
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
        return Usage();
    conversion.sourceURL = input;
    StopSignalObserver observer;
    conversion.progressCallback = observer.Callback();
    CatchStopSignals();

    XSafeOutputFile file;
    return RunAndPrintResult([&] {
        try {
            file.Open(output, input);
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
            const std::string cause = UnreadableInputCause(input);
            PrintFailure("convert_image",
                         cause.empty() ? std::string(input) + " could not be converted" : cause);
            return result;
        }
        if (!file.Commit()) {
            PrintWriteFailure("convert_image", output, file.Error(), file);
            return "failed";
        }
        return result;
    });
}
