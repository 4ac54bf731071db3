#include "XException.h"
#include "XPSDocument.h"
#include "XPSPage.h"
#include "XPSPageLoad.h"
#include "XPSPageRenderer.h"
#include "XRecordingDrawingContext.h"
#include "font/XFreeTypeLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool IsPackageFile(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".xps" || extension == ".oxps";
}

} // namespace

TEST(RenderCorpus, EveryPageRendersOrFailsWithEveryDeviceLevelClosed) {
    const char *root = std::getenv("FOLIVO_CORPUS");
    if (!root || !std::filesystem::is_directory(root))
        GTEST_SKIP() << "FOLIVO_CORPUS is not a folder";
    std::vector<std::filesystem::path> files;
    for (const auto &item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && IsPackageFile(item.path()))
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";

    int renderedPages = 0;
    for (const std::filesystem::path &file : files) {
        testing::internal::CaptureStdout();
        XPSDocument document;
        const bool opened = OpenXPSDocument(document, file);
        std::shared_ptr<XFreeTypeLibrary> fontLibrary;
        XPSLinkTarget *linkCursor = document.linkTargets.get();
        for (int32_t n = 0; opened && n < document.pageCount; ++n) {
            XRecordingDrawingContext device;
            bool loaded = false;
            try {
                XPSPage &page = GetXPSPage(document, n);
                loaded = true;
                RenderXPSPage(page, &device, document.fontCache, fontLibrary, document, linkCursor);
                ++renderedPages;
            } catch (const XException &) {
            }
            if (!loaded)
                continue;
            device.MarkPageEnd();
            const XDrawingBalance balance = device.CheckBalance();
            EXPECT_TRUE(balance) << file << " page " << n << ": " << balance.message;
        }
        testing::internal::GetCapturedStdout();
    }
    EXPECT_GT(renderedPages, 0);
}
