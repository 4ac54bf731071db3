// The kit's harnesses under an address-space limit: a run that cannot have the memory it needs fails or
// leaves an image out, naming memory, and never ends with a signal; the files of a finished run are whole.
#include "AddressSpaceLimit.h"
#include "HostileFiles.h"
#include "PDFTools.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// How the output of a finished run is read back.
enum class Output { PNG, JPEG, PDF, ImageFolder, PageFolder };

struct LimitCase {
    const char *name;
    const char *program;   // as built
    const char *variable;  // names its uninstrumented build
    std::string arguments; // before the files
    const char *input;     // in the scratch folder
    const char *output;    // in the scratch folder
    Output kind;
    std::vector<int> megabytes; // from below what the run needs to past it
    bool outputFirst = false;   // OUT before IN
};

::testing::AssertionResult WholePNG(const std::string &path) {
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    const bool read = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                      cairo_image_surface_get_width(surface) == kWidth &&
                      cairo_image_surface_get_height(surface) == kHeight;
    cairo_surface_destroy(surface);
    if (read)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is no whole PNG";
}

// The rendered page of the black picture: black all over, so a band left out shows as white.
::testing::AssertionResult BlackPagePNG(const std::string &path) {
    cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
    int64_t light = -1;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface) > 0 &&
        cairo_image_surface_get_height(surface) > 0) {
        cairo_surface_flush(surface);
        light = 0;
        const unsigned char *data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                light += (row[x] & 0xFFu) > 0x80u;
        }
    }
    cairo_surface_destroy(surface);
    if (light == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path << (light < 0 ? " is no PNG" : " has light pixels: ") << light;
}

::testing::AssertionResult WholeOutput(const std::string &path, Output kind) {
    switch (kind) {
    case Output::PDF:
        return QpdfCheckIsClean(path);
    case Output::PNG:
        return WholePNG(path);
    case Output::ImageFolder:
        // The PDF's one image, under the name pdf_images gives it.
        return WholePNG(path + "/in_Page1_1.png");
    case Output::PageFolder:
        return BlackPagePNG(path + "/in.png");
    case Output::JPEG:
        break;
    }
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0 &&
        bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is no whole JPEG";
}

// A black picture as a PNG and as the one image of a PDF page.
void WriteInputs(const ScratchFolder &folder) {
    const std::string png = ZeroPNG(kWidth, kHeight, false);
    std::FILE *file = std::fopen(folder.File("in.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), file), png.size());
    ASSERT_EQ(std::fclose(file), 0);
    cairo_surface_t *pdf = cairo_pdf_surface_create(folder.File("in.pdf").c_str(), kWidth, kHeight);
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t *cr = cairo_create(pdf);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    ASSERT_EQ(cairo_surface_status(pdf), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(image);
}

std::vector<LimitCase> Cases() {
    const std::vector<int> image = {56, 72, 88, 104, 120, 160, 256};
    const char *convert = "FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE";
    std::vector<LimitCase> cases = {
        {"convert_image PNG", FOLIVO_CONVERT_IMAGE, convert, "--format 7", "in.png", "out.png", Output::PNG,
         image},
        {"convert_image JPEG", FOLIVO_CONVERT_IMAGE, convert, "--format 4", "in.png", "out.jpg", Output::JPEG,
         image},
        {"convert_image PDF", FOLIVO_CONVERT_IMAGE, convert, "--format 8", "in.png", "out.pdf", Output::PDF,
         image},
        {"convert_image sharpened", FOLIVO_CONVERT_IMAGE, convert, "--sharpen", "in.png", "out.jpg",
         Output::JPEG, image},
        {"pdf_images",
         FOLIVO_PDF_IMAGES,
         "FOLIVO_UNINSTRUMENTED_PDF_IMAGES",
         "--format 7",
         "in.pdf",
         "images",
         Output::ImageFolder,
         {44, 48, 52, 56, 64, 88}},
        {"pdf_to_images",
         FOLIVO_PDF_TO_IMAGES,
         "FOLIVO_UNINSTRUMENTED_PDF_TO_IMAGES",
         "--format 7",
         "in.pdf",
         "pages",
         Output::PageFolder,
         {104, 140, 200, 240, 280, 320, 400}},
    };
#ifdef FOLIVO_TO_PDF
    // The program's libraries alone take about 300 MiB of address space.
    cases.push_back({"to_pdf",
                     FOLIVO_TO_PDF,
                     "FOLIVO_UNINSTRUMENTED_TO_PDF",
                     "--images --single",
                     "in.png",
                     "out.pdf",
                     Output::PDF,
                     {340, 360, 380, 400, 420, 480, 600},
                     true});
#endif
    return cases;
}

} // namespace

TEST(KitLimits, AnAddressSpaceLimitEndsTheRunWithItsCauseNeverWithASignal) {
    ScratchFolder folder;
    ASSERT_NO_FATAL_FAILURE(WriteInputs(folder));
    for (const LimitCase &limitCase : Cases()) {
        SCOPED_TRACE(limitCase.name);
        const std::string program = UninstrumentedProgram(limitCase.program, limitCase.variable);
        if (program.empty()) {
            std::printf("%s names no uninstrumented program: %s not run\n", limitCase.variable,
                        limitCase.name);
            continue;
        }
        int whole = 0;
        int namedMemory = 0;
        for (const int limit : limitCase.megabytes) {
            SCOPED_TRACE(std::to_string(limit) + " MiB");
            const std::string in = "'" + folder.File(limitCase.input) + "'";
            const std::string out = folder.File(limitCase.output);
            if (limitCase.kind == Output::ImageFolder || limitCase.kind == Output::PageFolder)
                std::filesystem::create_directory(out);
            const std::string files = limitCase.outputFirst ? "'" + out + "' " + in : in + " '" + out + "'";
            const LimitedRun run = RunUnderAddressSpaceLimit(
                "'" + program + "' " + limitCase.arguments + " " + files, limit, folder);
            // Below what its libraries take (they differ between releases) the program never starts.
            if (run.exitCode == 127 &&
                run.errors.find("error while loading shared libraries") != std::string::npos)
                continue;
            // 0: ok; 1: incomplete or failed. A signal shows as 128 and more.
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n"
                                                                << run.printed << run.errors;
            if (run.exitCode == 0) {
                EXPECT_NE(run.printed.find("result=ok"), std::string::npos) << run.printed;
                EXPECT_TRUE(WholeOutput(out, limitCase.kind));
                ++whole;
            } else if (run.printed.find("result=incomplete") != std::string::npos) {
                EXPECT_NE(run.printed.find("warning: "), std::string::npos) << run.printed;
                if (run.printed.find("more memory than can be had") != std::string::npos)
                    ++namedMemory;
            } else {
                EXPECT_NE(run.printed.find("result=failed"), std::string::npos) << run.printed << run.errors;
                // Nothing is left at the destination.
                if (limitCase.kind == Output::ImageFolder || limitCase.kind == Output::PageFolder)
                    EXPECT_TRUE(std::filesystem::is_empty(out)) << out;
                else
                    EXPECT_FALSE(std::filesystem::exists(out)) << out;
                if (run.errors.find("more memory than can be had") != std::string::npos)
                    ++namedMemory;
            }
            std::filesystem::remove_all(out);
        }
        // The limits reach both sides of what the run needs, and a refused allocation is named.
        EXPECT_GT(whole, 0);
        EXPECT_GT(namedMemory, 0);
    }
}
