/*
 * Opens every corpus package and renders each page into a recording device, whether the render
 * finishes or throws an XException. After marking the page end it requires the device to report
 * balance, that is every level it opened closed. Stdout is captured and discarded for each file,
 * and at least one page across the corpus must render without throwing.
 */
#include "Corpus.h"
#include "XException.h"
#include "XRecordingDrawingContext.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "font/XFreeTypeLibrary.h"
#include "render/XPSRenderInternal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(RenderCorpus, EveryPageRendersOrFailsWithEveryDeviceLevelClosed) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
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
            // Only a page that failed to load is skipped. One whose render threw still reaches the
            // balance check, so levels opened before the throw must have been closed.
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
