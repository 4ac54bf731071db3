// The file cairo's PDF bytes reach: every destination, named or given as a descriptor's path, goes through
// the writer, and nothing but the output is made while it works.
#include "pdf/XCairoPDFFile.h"
#include "PDFTools.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// True when this process holds a file without a name in `folder`.
bool HoldsUnnamedFileIn(const std::filesystem::path &folder) {
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(prefix) && target.ends_with(" (deleted)"))
            return true;
    }
    return false;
}

std::vector<std::string> Names(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(XCairoPDFFile, EveryDestinationGoesThroughTheWriterAndNothingIsMadeBesideIt) {
    // As the program entries have it.
    const ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                                  XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    if (!XCairoPDFFile::WriterFollowsCairo())
        GTEST_SKIP() << "cairo's bytes pass through with this cairo";
    ScratchFolder temporary;
    const ScopedEnvironment temporaryFolder("TMPDIR", temporary.Path().c_str());
    // How the destination is named: its path, or a descriptor open on it.
    const char *kNames[] = {"", "/proc/self/fd/", "/dev/fd/"};
    for (const char *kind : kNames) {
        SCOPED_TRACE(*kind ? kind : "the file's path");
        ScratchFolder out;
        const std::string path = out.File("out.pdf");
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(descriptor, 0);
        const std::string destination = *kind ? kind + std::to_string(descriptor) : path;
        std::unique_ptr<XCairoPDFFile> file = XCairoPDFFile::Create(destination.c_str());
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->ThroughWriter());
        cairo_surface_t *surface = file->CreateSurface(200, 100);
        cairo_t *cr = cairo_create(surface);
        for (int i = 0; i < 200; ++i) {
            cairo_rectangle(cr, i % 20 * 10, i / 20 * 10, 5, 5);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_show_page(surface);
        // While cairo writes, as once it finished: the output is the only file made.
        EXPECT_FALSE(HoldsUnnamedFileIn(out.Path()));
        EXPECT_FALSE(HoldsUnnamedFileIn(temporary.Path()));
        cairo_surface_finish(surface);
        EXPECT_FALSE(HoldsUnnamedFileIn(out.Path()));
        EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        EXPECT_TRUE(file->Finish());
        EXPECT_TRUE(file->Close());
        ::close(descriptor);
        EXPECT_EQ(Names(out.Path()), std::vector<std::string>{"out.pdf"});
        EXPECT_TRUE(QpdfCheckIsClean(path));
        EXPECT_TRUE(EveryStreamIsFlateDecoded(path));
        EXPECT_NE(RunTool("pdfinfo", path).output.find("Pages:           1\n"), std::string::npos);
    }
}
