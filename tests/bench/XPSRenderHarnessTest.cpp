#include "FileBytes.h"
#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Three pages of 200 x 300, each with a red box at (50, 60)-(150, 120).
void WritePackage(const std::string &path) {
    XPSPackageBuilder::Package(
        XPSPackageBuilder::SamePages(XPSFlavor::XPS, 3,
                                     R"(<Path Data="M 50,60 L 150,60 150,120 50,120 Z" Fill="#FFFF0000"/>)",
                                     "200", "300"))
        .WriteTo(path);
}

// Width x height from a PNG file's header.
std::string PNGSize(const std::string &path) {
    const std::string bytes = ReadFileBytes(path);
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0)
        return "not a PNG";
    const auto be32 = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
        return value;
    };
    return std::to_string(be32(16)) + "x" + std::to_string(be32(20));
}

std::string Render(const std::string &arguments) {
    return RunCommand(std::string(FOLIVO_XPS_RENDER) + " " + arguments + "; echo exit=$?");
}

} // namespace

TEST(XPSRenderHarness, WritesEachPageOfTheRangeAsPNG) {
    ScratchFolder folder;
    WritePackage(folder.File("in.xps"));
    const std::string prefix = folder.File("page");
    const std::string printed =
        Render("--range 2 3 --resolution 48 '" + folder.File("in.xps") + "' '" + prefix + "'");
    EXPECT_TRUE(printed.starts_with("pages=2 result=ok wall_ms=")) << printed;
    EXPECT_NE(printed.find("\nexit=0"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(prefix + "-1.png"));
    for (const char *page : {"-2.png", "-3.png"}) {
        EXPECT_EQ(RunCommand("identify -format '%m %wx%h' '" + prefix + page + "'"), "PNG 100x150");
        EXPECT_EQ(RunCommand("convert '" + prefix + page +
                             "' -alpha off -format '%[pixel:p{50,45}] %[pixel:p{10,10}]' info:"),
                  "srgb(255,0,0) srgb(255,255,255)");
    }
}

// A page of no size is drawn as one pixel in its place (its content at the origin covers it), and the
// run goes on.
TEST(XPSRenderHarness, PagesOfNoSizeAreEachWritten) {
    for (const std::string side : {"0", "0.0001"}) {
        SCOPED_TRACE(side);
        ScratchFolder folder;
        XPSDocumentParts parts = XPSPackageBuilder::SamePages(
            XPSFlavor::XPS, 3, R"(<Path Data="M 50,60 L 150,60 150,120 50,120 Z" Fill="#FFFF0000"/>)", "200",
            "300");
        parts.documents[0].pages[1] = XPSPageParts(XPSPackageBuilder::FixedPage(
            XPSFlavor::XPS, R"(<Path Data="M 0,0 L 50,0 50,50 0,50 Z" Fill="#FF000000"/>)", side, side));
        parts.documents[0].pages[1].width = side;
        parts.documents[0].pages[1].height = side;
        XPSPackageBuilder::Package(parts).WriteTo(folder.File("in.xps"));
        const std::string prefix = folder.File("page");
        const std::string printed = Render("'" + folder.File("in.xps") + "' '" + prefix + "'");
        EXPECT_NE(printed.find("warning: page 2 is 0 x 0 pixels;"), std::string::npos) << printed;
        EXPECT_NE(printed.find("pages=3 result=ok wall_ms="), std::string::npos) << printed;
        for (const char *page : {"-1.png", "-3.png"})
            EXPECT_EQ(RunCommand("convert '" + prefix + page + "' -format '%wx%h %[pixel:p{100,90}]' info:"),
                      "200x300 srgb(255,0,0)");
        EXPECT_EQ(RunCommand("convert '" + prefix + "-2.png' -format '%wx%h %[pixel:p{0,0}]' info:"),
                  "1x1 srgb(0,0,0)");
    }
}

// A page longer than a PNG file holds is drawn scaled down to fit one, and the run goes on.
TEST(XPSRenderHarness, APageLongerThanAPNGHoldsIsWrittenScaledDown) {
    ScratchFolder folder;
    XPSDocumentParts parts = XPSPackageBuilder::SamePages(
        XPSFlavor::XPS, 3, R"(<Path Data="M 50,60 L 150,60 150,120 50,120 Z" Fill="#FFFF0000"/>)", "200",
        "300");
    parts.documents[0].pages[1] = XPSPageParts(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, R"(<Path Data="M 0,0 L 50,0 50,50 0,50 Z" Fill="#FF000000"/>)", "10000000", "100"));
    parts.documents[0].pages[1].width = "10000000";
    parts.documents[0].pages[1].height = "100";
    XPSPackageBuilder::Package(parts).WriteTo(folder.File("in.xps"));
    const std::string prefix = folder.File("page");
    const std::string printed = Render("'" + folder.File("in.xps") + "' '" + prefix + "'");
    EXPECT_NE(printed.find("warning: page 2 is 1e+07 x 100 pixels;"), std::string::npos) << printed;
    EXPECT_NE(printed.find("pages=3 result=ok wall_ms="), std::string::npos) << printed;
    EXPECT_EQ(PNGSize(prefix + "-1.png"), "200x300");
    EXPECT_EQ(PNGSize(prefix + "-2.png"), "1000000x10");
    EXPECT_EQ(PNGSize(prefix + "-3.png"), "200x300");
}

TEST(XPSRenderHarness, AFileThatDoesNotOpenFails) {
    ScratchFolder folder;
    const std::string printed = Render("'" + folder.File("missing.xps") + "' '" + folder.File("page") + "'");
    EXPECT_NE(printed.find("pages=0 result=failed wall_ms="), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nexit=1"), std::string::npos) << printed;
}
