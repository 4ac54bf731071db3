// Times the kit's PDF pages to images into an empty folder and into a folder that already holds many
// files, side by side in one run: a PDF of tiny pages (made here with cairo) is converted to PNG at a low
// resolution, so that the time goes to naming and placing the output files rather than to drawing. Then
// the same through the harness pdf_to_images, a program of its own, which also counts what it wrote.
// Prints, for each page count, the wall time into the empty folder, into the crowded one and their ratio
// (crowded / empty), for the kit and for the harness. The folders are made in TMPDIR (else /tmp), each
// fresh for its run, and removed afterwards.
//
// crowded_folder [--pages N...] [--files M] [--resolution R] [--harness PATH]
//   --pages N...   page counts, one run each (default 500); e.g. --pages 2000 4000 8000
//   --files M      files in the crowded folder (default 100000; 0 runs the empty folder only)
//   --resolution R dots per inch of the images (default 7)
//   --harness PATH the pdf_to_images program timed (default: the one beside this program; none there: the
//                  kit alone is timed)

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "pdftoimages/PDFToImages.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// Runs the harness on every page of `pdf` into `folder`, its output thrown away; the wall time in
// milliseconds, -1 when it fails.
double RunHarness(const std::string &harness, const fs::path &pdf, const fs::path &folder,
                  int64_t resolution) {
    const std::string dpi = std::to_string(resolution);
    const char *argv[] = {harness.c_str(), "--format",     "7",    "--resolution", dpi.c_str(),
                          pdf.c_str(),     folder.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], const_cast<char **>(argv));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    return wall.count();
}

// The pdf_to_images program beside this one; empty when there is none.
std::string HarnessBesideThisProgram() {
    std::error_code error;
    const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "pdf_to_images";
    return !error && fs::exists(beside, error) ? beside.string() : std::string();
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv,
                             "crowded_folder [--pages N...] [--files M] [--resolution R] [--harness PATH]");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    std::vector<int64_t> pageCounts;
    int64_t files = 100000;
    int64_t resolution = 7;
    std::string harness = HarnessBesideThisProgram();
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
        } else if (arg == "--harness" && i + 1 < argc) {
            harness = argv[++i];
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
    // Times `run` into a fresh folder, holding `count` files first; -1 when it fails.
    const auto timeInto = [&](int64_t count, const std::function<double(const fs::path &)> &run) {
        const fs::path folder = work / "output";
        std::error_code error;
        fs::create_directory(folder, error);
        const double ms = !error && FillFolder(folder, count) ? run(folder) : -1;
        fs::remove_all(folder, error);
        return ms;
    };
    for (const int64_t pages : pageCounts) {
        const fs::path pdf = work / ("pages-" + std::to_string(pages) + ".pdf");
        if (!WriteTinyPagesPDF(pdf, pages)) {
            std::fputs("crowded_folder: could not make the document\n", stderr);
            status = 1;
            break;
        }
        struct Road {
            const char *name;
            std::function<double(const fs::path &)> run;
        };
        std::vector<Road> roads{
            {"kit", [&](const fs::path &folder) { return ConvertInto(pdf, folder, resolution); }}};
        if (!harness.empty())
            roads.push_back({"harness", [&](const fs::path &folder) {
                                 return RunHarness(harness, pdf, folder, resolution);
                             }});
        for (const Road &road : roads) {
            const double emptyMs = timeInto(0, road.run);
            const double crowdedMs = files > 0 ? timeInto(files, road.run) : 0;
            std::printf("%s pages=%lld resolution=%lld empty_ms=%.0f", road.name,
                        static_cast<long long>(pages), static_cast<long long>(resolution), emptyMs);
            if (files > 0)
                std::printf(" files=%lld crowded_ms=%.0f ratio=%.2f", static_cast<long long>(files),
                            crowdedMs, emptyMs > 0 ? crowdedMs / emptyMs : 0.0);
            std::printf("\n");
            std::fflush(stdout);
            if (emptyMs < 0 || crowdedMs < 0)
                status = 1;
        }
        std::error_code error;
        fs::remove(pdf, error);
    }
    std::error_code error;
    fs::remove_all(work, error);
    return status;
}
