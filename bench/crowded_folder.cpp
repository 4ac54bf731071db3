// Times the kit's PDF pages to images into an empty folder and into a folder that already holds many
// files, side by side in one run: a PDF of tiny pages (made here with cairo) is converted to PNG at a low
// resolution, so that the time goes to naming and placing the output files rather than to drawing.
// Prints, for each page count, the wall time into the empty folder, into the crowded one and their ratio
// (crowded / empty). The folders are made in TMPDIR (else /tmp) and removed afterwards.
//
// crowded_folder [--pages N...] [--files M] [--resolution R]
//   --pages N...   page counts, one run each (default 500); e.g. --pages 2000 4000 8000
//   --files M      files in the crowded folder (default 100000; 0 runs the empty folder only)
//   --resolution R dots per inch of the images (default 7)

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "pdftoimages/PDFToImages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A PDF of `pages` one-inch pages, each with a small square.
bool WriteTinyPagesPDF(const fs::path &path, int64_t pages) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), 72, 72);
    cairo_t *cairo = cairo_create(surface);
    for (int64_t page = 0; page < pages; ++page) {
        cairo_rectangle(cairo, 18, 18, 36, 36);
        cairo_fill(cairo);
        cairo_show_page(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// Fills `folder` with `count` empty files named as no page image is.
bool FillFolder(const fs::path &folder, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const fs::path file = folder / ("file-" + std::to_string(i) + ".dat");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Converts every page of `pdf` into PNG files in `folder`; the wall time in milliseconds, -1 on failure.
double ConvertInto(const fs::path &pdf, const fs::path &folder, int64_t resolution) {
    ImageConversion conversion;
    conversion.options.imageFormat = 7;
    conversion.options.resolution = resolution;
    conversion.options.quality = 0.8;
    conversion.sourceURL = pdf;
    conversion.destinationURL = folder;
    const auto start = std::chrono::steady_clock::now();
    const bool converted = ConvertPDFToImages(&conversion);
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return converted ? wall.count() : -1;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "crowded_folder [--pages N...] [--files M] [--resolution R]");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    std::vector<int64_t> pageCounts;
    int64_t files = 100000;
    int64_t resolution = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--pages") {
            int64_t pages = 0;
            while (i + 1 < argc && ParseNumber(argv[i + 1], pages) && pages > 0) {
                pageCounts.push_back(pages);
                ++i;
            }
        } else if (arg == "--files" && i + 1 < argc && ParseNumber(argv[i + 1], files) && files >= 0) {
            ++i;
        } else if (arg == "--resolution" && i + 1 < argc && ParseNumber(argv[i + 1], resolution) &&
                   resolution > 0) {
            ++i;
        } else {
            return usage.Wrong();
        }
    }
    if (pageCounts.empty())
        pageCounts.push_back(500);

    const char *base = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(base && base[0] == '/' ? base : "/tmp") / "crowded-folder-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("crowded_folder: mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    int status = 0;
    for (const int64_t pages : pageCounts) {
        const fs::path pdf = work / ("pages-" + std::to_string(pages) + ".pdf");
        const fs::path empty = work / "empty";
        const fs::path crowded = work / "crowded";
        fs::create_directory(empty);
        fs::create_directory(crowded);
        if (!WriteTinyPagesPDF(pdf, pages) || !FillFolder(crowded, files)) {
            std::fputs("crowded_folder: could not make the document or the crowded folder\n", stderr);
            status = 1;
            break;
        }
        const double emptyMs = ConvertInto(pdf, empty, resolution);
        const double crowdedMs = files > 0 ? ConvertInto(pdf, crowded, resolution) : 0;
        std::printf("pages=%lld resolution=%lld empty_ms=%.0f", static_cast<long long>(pages),
                    static_cast<long long>(resolution), emptyMs);
        if (files > 0)
            std::printf(" files=%lld crowded_ms=%.0f ratio=%.2f", static_cast<long long>(files), crowdedMs,
                        emptyMs > 0 ? crowdedMs / emptyMs : 0.0);
        std::printf("\n");
        std::fflush(stdout);
        if (emptyMs < 0 || crowdedMs < 0)
            status = 1;
        std::error_code error;
        fs::remove_all(empty, error);
        fs::remove_all(crowded, error);
        fs::remove(pdf, error);
    }
    std::error_code error;
    fs::remove_all(work, error);
    return status;
}
