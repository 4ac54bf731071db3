// Where cairo's bytes are kept while the writer works: beside the output (or in the folder given), never in
// the temporary folder, which may be held in memory.
#include "pdf/XCairoPDFFile.h"
#include "PDFTools.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <string>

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

} // namespace

TEST(XCairoPDFFile, CairosBytesAreKeptBesideTheOutputNotInTheTemporaryFolder) {
    // As the program entries have it.
    const ScopedEnvironment debug("CAIRO_DEBUG_PDF",
                                  XCairoPDFFile::WriterKnowsCairo(cairo_version()) ? "1" : nullptr);
    if (!XCairoPDFFile::WriterFollowsCairo())
        GTEST_SKIP() << "cairo's bytes pass through with this cairo";
    ScratchFolder out;
    ScratchFolder given;
    ScratchFolder temporary;
    const ScopedEnvironment temporaryFolder("TMPDIR", temporary.Path().c_str());
    struct Case {
        const char *name;
        std::filesystem::path keptFolder;
        // Where the bytes are kept; empty: nowhere, they pass through.
        std::filesystem::path keptIn;
    };
    const Case cases[] = {
        {"the output's folder", {}, out.Path()},
        {"a folder given", given.Path(), given.Path()},
        {"a folder that cannot take a file", given.Path() / "missing", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = out.File("out.pdf");
        std::unique_ptr<XCairoPDFFile> file = XCairoPDFFile::Create(path.c_str(), c.keptFolder);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->ThroughWriter(), !c.keptIn.empty());
        EXPECT_FALSE(HoldsUnnamedFileIn(temporary.Path()));
        EXPECT_EQ(HoldsUnnamedFileIn(out.Path()), c.keptIn == out.Path());
        EXPECT_EQ(HoldsUnnamedFileIn(given.Path()), c.keptIn == given.Path());
        cairo_surface_t *surface = file->CreateSurface(200, 100);
        cairo_t *cr = cairo_create(surface);
        cairo_rectangle(cr, 20, 20, 50, 50);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        EXPECT_TRUE(file->Finish());
        EXPECT_TRUE(file->Close());
        EXPECT_FALSE(HoldsUnnamedFileIn(out.Path()));
        EXPECT_TRUE(QpdfCheckIsClean(path));
        EXPECT_NE(RunTool("pdfinfo", path).output.find("Pages:           1\n"), std::string::npos);
    }
}
