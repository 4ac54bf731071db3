// Makes hostile image and PDF files in a scratch folder and converts each in a child process of its own
// (images through the kit's image converter to JPEG; files of many images also through the converter of
// every image, to JPEG files in a folder, and to one PDF; PDFs through its image extractor to PNG) under a
// time limit and an address-space cap, one at a time. Prints per file and road its size, result, wall time
// and peak memory, beside the largest image it decodes and the memory goal (2.5 x that image + 64 MB).
//
// hostile_kit [--keep FOLDER] [--seconds S] [--cap-mb M] [NAME...]
//
// NAMEs pick fixtures (all by default); --keep writes them into FOLDER and leaves them there.

#include "FVProgramEntry.h"
#include "HostileFiles.h"
#include "ProgramUsage.h"
#include "imaging/ImageToImage.h"
#include "kit/ImageConversion.h"
#include "pdftoimages/PDFImageExtraction.h"
#include "pdfwrite/ImagesToPDF.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMB = int64_t{1} << 20;

struct Fixture {
    const char *name;
    const char *extension;
    // Bytes of the largest image the file decodes to.
    int64_t largestImage;
    std::function<void(const fs::path &)> write;
    // Files of many images also go through the converter of every image and into one PDF.
    bool manyImages = false;
};

// How a fixture is converted: "first" (first image to JPEG), "each" (every image to JPEG), "pdf" (every
// image into one PDF) or "pdf-images" (the images a PDF holds to PNG).
std::vector<std::string_view> Roads(const Fixture &fixture) {
    if (fixture.extension == std::string_view("pdf"))
        return {"pdf-images"};
    if (fixture.manyImages)
        return {"first", "each", "pdf"};
    return {"first"};
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::function<void(const fs::path &)> Bytes(std::function<std::string()> make) {
    return [make](const fs::path &path) { WriteBytes(path, make()); };
}

std::vector<Fixture> Fixtures() {
    constexpr uint32_t kHuge = 16000;
    constexpr int64_t kHugePixels = int64_t{kHuge} * kHuge;
    return {
        {"gif-huge-screen", "gif", kHugePixels * 4, Bytes([] { return GIFOfPixelFrames(kHuge, kHuge, 1); })},
        {"gif-many-frames", "gif", int64_t{2048} * 2048 * 4,
         Bytes([] { return GIFOfPixelFrames(2048, 2048, 60); }), true},
        {"sgi-shared-run", "sgi", kHugePixels * 4, Bytes([] { return SGIWithSharedRun(kHuge); })},
        {"icns-many-png", "icns", int64_t{4096} * 4096 * 4,
         Bytes([] { return ICNSOfPNGs(ZeroPNG(4096, 4096, true), 15); }), true},
        {"ico-shared-png", "ico", int64_t{4096} * 4096 * 4,
         Bytes([] { return ICOOfSharedPNG(ZeroPNG(4096, 4096, true), 1000); })},
        {"ico-12-png", "ico", int64_t{4096} * 4096 * 4,
         Bytes([] { return ICOOfSharedPNG(ZeroPNG(4096, 4096, true), 12); }), true},
        {"tiff-one-strip-rgba", "tif", kHugePixels * 4,
         [](const fs::path &path) { WriteOneStripTIFF(path, kHuge, true); }},
        {"tiff-one-strip-gray", "tif", kHugePixels,
         [](const fs::path &path) { WriteOneStripTIFF(path, kHuge, false); }},
        {"tiff-many-pages", "tif", int64_t{2048} * 2048 * 4,
         [](const fs::path &path) { WriteOneStripTIFF(path, 2048, true, 40); }, true},
        {"pdf-form-dag", "pdf", 64, Bytes([] { return FormDAGPDF(28, 2); })},
        {"pdf-function-dag", "pdf", 64 * 3, Bytes([] { return FunctionDAGPDF(12, 4); })},
        {"pdf-predictor-columns", "pdf", 64, Bytes([] { return PredictorImagePDF(2147483647, 1000); })},
        {"pdf-large-flate-image", "pdf", int64_t{16384} * 16384 * 3,
         Bytes([] { return LargeImagePDF(16384, 16384); })},
    };
}

// The child's work: one conversion; exit status 0 when it succeeded.
int RunOne(std::string_view road, const char *input, const char *output) {
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    if (road == "pdf") {
        ImagesToPDFConversionOptions options;
        options.saveAsSinglePDF = 1;
        options.imageFormat = 4;
        options.quality = 0.8;
        options.sourceList.push_back({input, {}});
        options.destinationURL = output;
        return ConvertImagesToPDF(&options) ? 0 : 1;
    }
    ImageConversion conversion;
    conversion.sourceURL = input;
    conversion.destinationURL = output;
    conversion.options.quality = 0.8;
    if (road == "pdf-images") {
        conversion.options.imageFormat = 7;
        return ExtractImagesFromPDF(&conversion) ? 0 : 1;
    }
    conversion.options.imageFormat = 4;
    return (road == "each" ? ChangeImageFormat(&conversion) : ConvertImageFile(&conversion)) ? 0 : 1;
}

bool ReadNumber(const char *text, int64_t &value) {
    const char *end = text + std::strlen(text);
    return std::from_chars(text, end, value).ptr == end && value > 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::string_view(argv[1]) == "--run")
        return RunOne(argv[2], argv[3], argv[4]);
    const ProgramUsage usage(argc, argv, "hostile_kit [--keep FOLDER] [--seconds S] [--cap-mb M] [NAME...]");
    if (usage.HelpAsked())
        return usage.Help();
    fs::path keep;
    int64_t seconds = 120;
    int64_t capMB = 6144;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool valued = argument == "--keep" || argument == "--seconds" || argument == "--cap-mb";
        if (valued && i + 1 >= argc)
            return usage.Wrong();
        if (argument == "--keep")
            keep = argv[++i];
        else if (argument == "--seconds"  ? !ReadNumber(argv[++i], seconds)
                 : argument == "--cap-mb" ? !ReadNumber(argv[++i], capMB)
                                          : false)
            return usage.Wrong();
        else if (!valued && argument.starts_with("-"))
            return usage.Wrong();
        else if (!valued)
            names.emplace_back(argument);
    }
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("hostile_kit." + std::to_string(getpid())) : keep;
    fs::create_directories(folder);
    std::printf("%-26s %10s %-7s %9s %9s %9s %9s\n", "fixture/road", "bytes", "result", "wall_ms", "peak_mb",
                "image_mb", "goal_mb");
    for (const Fixture &fixture : Fixtures()) {
        if (!names.empty() && std::find(names.begin(), names.end(), fixture.name) == names.end())
            continue;
        const fs::path input = folder / (std::string(fixture.name) + "." + fixture.extension);
        fixture.write(input);
        for (const std::string_view road : Roads(fixture)) {
            const fs::path output = folder / (std::string(fixture.name) + "-" + std::string(road) +
                                              (road == "pdf-images" ? ""
                                               : road == "pdf"      ? ".pdf"
                                                                    : ".jpg"));
            if (road == "pdf-images")
                fs::create_directories(output);
            std::fflush(stdout);
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = fork();
            if (child == 0) {
                const rlimit cap{rlim_t(capMB) * kMB, rlim_t(capMB) * kMB};
                setrlimit(RLIMIT_AS, &cap);
                const rlimit cpu{rlim_t(seconds), rlim_t(seconds)};
                setrlimit(RLIMIT_CPU, &cpu);
                alarm(static_cast<unsigned>(seconds));
                execl("/proc/self/exe", argv[0], "--run", std::string(road).c_str(), input.c_str(),
                      output.c_str(), static_cast<char *>(nullptr));
                _exit(127);
            }
            int status = 0;
            rusage resources{};
            wait4(child, &status, 0, &resources);
            const auto wall = std::chrono::steady_clock::now() - start;
            const char *result = WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? "ok" : "failed")
                                 : WTERMSIG(status) == SIGALRM || WTERMSIG(status) == SIGXCPU ? "timeout"
                                                                                              : "crashed";
            const std::string label = std::string(fixture.name) + "/" + std::string(road);
            std::printf(
                "%-26s %10lld %-7s %9lld %9lld %9lld %9lld\n", label.c_str(),
                static_cast<long long>(fs::file_size(input)), result,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count()),
                static_cast<long long>(resources.ru_maxrss / 1024),
                static_cast<long long>(fixture.largestImage / kMB),
                static_cast<long long>((fixture.largestImage * 5 / 2) / kMB + 64));
            std::error_code ignored;
            fs::remove_all(output, ignored);
            // The converter of every image writes several images into a folder named like the output.
            fs::remove_all(folder / output.stem(), ignored);
        }
        std::error_code ignored;
        if (keep.empty())
            fs::remove(input, ignored);
    }
    if (keep.empty()) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    return 0;
}
