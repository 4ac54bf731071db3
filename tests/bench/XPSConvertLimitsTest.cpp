// xps_convert under an address-space limit: a run that cannot have the memory it needs ends with its cause,
// or leaves an image out with a warning, and never with a signal.
#include "AddressSpaceLimit.h"
#include "HostileFiles.h"
#include "PDFTools.h"
#include "ScanFixtures.h"
#include "XPSPackageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A page that paints one 3000 x 3000 image part in 200 small squares.
void WriteImageUsedManyTimes(const std::string &path) {
    std::string content;
    for (int i = 0; i < 200; ++i) {
        const std::string x = std::to_string(10 + (i % 20) * 38);
        const std::string y = std::to_string(10 + (i / 20) * 100);
        content += "<Path Data=\"M " + x + "," + y +
                   " h 36 v 36 h -36 Z\"><Path.Fill><ImageBrush ImageSource=\"/Resources/large.png\" "
                   "Viewbox=\"0,0,3000,3000\" Viewport=\"" +
                   x + "," + y + ",36,36\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
    }
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
    document.resources = {{"/Resources/large.png", ZeroPNG(3000, 3000, false)}};
    XPSPackageBuilder::Package(document).WriteTo(path);
}

} // namespace

TEST(XPSConvertLimits, AnAddressSpaceLimitEndsTheRunWithItsCauseNeverWithASignal) {
    const std::string program =
        UninstrumentedProgram(FOLIVO_XPS_CONVERT, "FOLIVO_UNINSTRUMENTED_XPS_CONVERT");
    if (program.empty())
        GTEST_SKIP() << "FOLIVO_UNINSTRUMENTED_XPS_CONVERT names no uninstrumented xps_convert";
    ScratchFolder folder;
    ScanFixture::WritePackage(folder.File("scan.xps"), "/Resources/scan.png", ScanFixture::GrayPNG());
    WriteImageUsedManyTimes(folder.File("uses.xps"));
    // From far below what each document needs to past it.
    const std::vector<int> megabytes = {56, 72, 88, 104, 120, 136, 160, 192, 256, 384};
    for (const char *document : {"scan.xps", "uses.xps"}) {
        int whole = 0;
        int shortOfMemory = 0;
        for (const int limit : megabytes) {
            SCOPED_TRACE(std::string(document) + " at " + std::to_string(limit) + " MiB");
            const std::string out = folder.File("out.pdf");
            const LimitedRun run = RunUnderAddressSpaceLimit(
                "'" + program + "' '" + folder.File(document) + "' '" + out + "'", limit, folder);
            const std::string &printed = run.printed;
            const std::string &errors = run.errors;
            // 0: ok; 1: incomplete or failed. A signal shows as 128 and more.
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << printed << errors;
            if (printed.find("result=ok") != std::string::npos) {
                EXPECT_EQ(run.exitCode, 0);
                EXPECT_TRUE(QpdfCheckIsClean(out));
                ++whole;
            } else if (printed.find("result=incomplete") != std::string::npos) {
                // The image is left out with a warning, the rest of the page written.
                EXPECT_NE(printed.find("warning: image '/Resources/"), std::string::npos) << printed;
                EXPECT_TRUE(QpdfCheckIsClean(out));
                ++shortOfMemory;
            } else {
                EXPECT_NE(printed.find("result=failed"), std::string::npos) << printed << errors;
                EXPECT_NE(errors.find("needs more memory than can be had"), std::string::npos) << errors;
                ++shortOfMemory;
            }
            std::remove(out.c_str());
        }
        // The limits reach both sides of what the document needs.
        EXPECT_GT(whole, 0) << document;
        EXPECT_GT(shortOfMemory, 0) << document;
    }
}
