// The kit's harnesses under an address-space limit: a run that cannot have the memory it needs fails,
// naming memory when an allocation was refused, and never ends with a signal; a finished run's file is whole.
#include "AddressSpaceLimit.h"
#include "HostileFiles.h"
#include "PDFTools.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// How the file a finished run wrote is read back.
enum class Output { PNG, JPEG, PDF };

struct LimitCase {
    const char *name;
    const char *program;   // as built
    const char *variable;  // names the uninstrumented build
    std::string arguments; // before IN and OUT
    const char *output;    // OUT, in the scratch folder
    Output kind;
    std::vector<int> megabytes; // from far below what the run needs to past it
    bool outputFirst = false;   // OUT before IN
};

::testing::AssertionResult WholeOutput(const std::string &path, Output kind) {
    if (kind == Output::PDF)
        return QpdfCheckIsClean(path);
    if (kind == Output::PNG) {
        cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
        const bool read = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                          cairo_image_surface_get_width(surface) == 4000 &&
                          cairo_image_surface_get_height(surface) == 3000;
        cairo_surface_destroy(surface);
        return read ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << path << " is no whole PNG";
    }
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() > 4 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0 &&
        bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " is no whole JPEG";
}

std::vector<LimitCase> Cases() {
    const std::vector<int> image = {56, 72, 88, 104, 120, 160, 256};
    std::vector<LimitCase> cases = {
        {"convert_image PNG", FOLIVO_CONVERT_IMAGE, "FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE", "--format 7",
         "out.png", Output::PNG, image},
        {"convert_image JPEG", FOLIVO_CONVERT_IMAGE, "FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE", "--format 4",
         "out.jpg", Output::JPEG, image},
        {"convert_image PDF", FOLIVO_CONVERT_IMAGE, "FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE", "--format 8",
         "out.pdf", Output::PDF, image},
        {"convert_image sharpened", FOLIVO_CONVERT_IMAGE, "FOLIVO_UNINSTRUMENTED_CONVERT_IMAGE", "--sharpen",
         "out.jpg", Output::JPEG, image},
    };
#ifdef FOLIVO_TO_PDF
    // The program's libraries alone take about 300 MiB of address space.
    cases.push_back({"to_pdf",
                     FOLIVO_TO_PDF,
                     "FOLIVO_UNINSTRUMENTED_TO_PDF",
                     "--images --single",
                     "out.pdf",
                     Output::PDF,
                     {340, 360, 380, 400, 420, 480, 600},
                     true});
#endif
    return cases;
}

} // namespace

TEST(KitLimits, AnAddressSpaceLimitEndsTheRunWithAFailureNeverWithASignal) {
    ScratchFolder folder;
    {
        std::FILE *file = std::fopen(folder.File("in.png").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string png = ZeroPNG(4000, 3000, false);
        ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), file), png.size());
        std::fclose(file);
    }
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
            const std::string out = folder.File(limitCase.output);
            const std::string in = "'" + folder.File("in.png") + "'";
            const std::string files = limitCase.outputFirst ? "'" + out + "' " + in : in + " '" + out + "'";
            const LimitedRun run = RunUnderAddressSpaceLimit(
                "'" + program + "' " + limitCase.arguments + " " + files, limit, folder);
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n"
                                                                << run.printed << run.errors;
            if (run.exitCode == 0) {
                EXPECT_NE(run.printed.find("result=ok"), std::string::npos) << run.printed;
                EXPECT_TRUE(WholeOutput(out, limitCase.kind));
                ++whole;
            } else {
                EXPECT_NE(run.printed.find("result=failed"), std::string::npos) << run.printed << run.errors;
                // Nothing is left at the destination.
                EXPECT_NE(std::remove(out.c_str()), 0) << out;
                if (run.errors.find("more memory than can be had") != std::string::npos)
                    ++namedMemory;
            }
            std::remove(out.c_str());
        }
        // The limits reach both sides of what the run needs, and a refused allocation is named.
        EXPECT_GT(whole, 0);
        EXPECT_GT(namedMemory, 0);
    }
}
