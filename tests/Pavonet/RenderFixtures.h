// Packages of small pages for the renderer tests, opened in memory and drawn into a recording device.
#pragma once

#include "XException.h"
#include "XPSPackageBuilder.h"
#include "XRecordingDrawingContext.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "font/XFreeTypeLibrary.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSRenderProfile.h"
#include "stream/XMemoryStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RenderFixtures {

inline constexpr std::string_view kXPSNamespace = "http://schemas.microsoft.com/xps/2005/06";
inline constexpr std::string_view kMCNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A FixedPage of 100 x 200 page units around the content.
inline std::string Page(std::string_view content,
                        std::string_view attributes = "Width=\"100\" Height=\"200\"") {
    return "<FixedPage xmlns=\"" + std::string(kXPSNamespace) +
           "\" xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\" " +
           std::string(attributes) + ">" + std::string(content) + "</FixedPage>";
}

struct PageFixture {
    std::string markup;                   // the whole page part
    std::vector<std::string> linkTargets; // names its PageContent lists
};

// One fixed document with the pages at /Documents/1/Pages/<n>.fpage and any further parts.
inline ZipArchive BuildPackage(const std::vector<PageFixture> &pages,
                               const std::vector<std::pair<std::string, std::string>> &parts = {}) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = "50";
    fixed.pageHeight = "60";
    for (const PageFixture &page : pages)
        fixed.pages.emplace_back(page.markup, page.linkTargets);
    document.resources = parts;
    return XPSPackageBuilder::Package(document);
}

// An opened document over bytes it holds, with the driver's font and link slots.
struct Document {
    std::vector<uint8_t> bytes;
    XPSDocument document;
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    XPSLinkTarget *linkCursor = nullptr;
};

inline std::unique_ptr<Document> OpenArchive(const ZipArchive &archive) {
    auto result = std::make_unique<Document>();
    result->bytes = archive.bytes;
    auto stream = std::make_unique<XMemoryStream>(result->bytes.data(), int64_t(result->bytes.size()));
    EXPECT_TRUE(OpenXPSDocumentFromStream(result->document, std::move(stream)));
    result->linkCursor = result->document.linkTargets.get();
    return result;
}

inline std::unique_ptr<Document> Open(const std::vector<PageFixture> &pages,
                                      const std::vector<std::pair<std::string, std::string>> &parts = {}) {
    return OpenArchive(BuildPackage(pages, parts));
}

// What drawing one page gave: the device log (ending in "PageEnd"), the code thrown (0 for none) and
// what was printed.
struct Rendered {
    std::vector<std::string> log;
    int code = 0;
    std::string output;
    XDrawingBalance balance;
};

// Loads page n as a driver does and draws it into `device`; the raster profile draws under the base
// matrix of the document's resolution as the page renderer makes it.
inline Rendered RenderInto(XRecordingDrawingContext &device, Document &doc, int n, bool raster = false) {
    Rendered result;
    testing::internal::CaptureStdout();
    try {
        XPSPage &page = GetXPSPage(doc.document, n);
        if (raster) {
            const double scale = doc.document.resolution / 96.0;
            RenderXPSPageWithProfile(page, &device, doc.document.fontCache, doc.fontLibrary, doc.document,
                                     doc.linkCursor, XMatrix::Scale(scale, scale),
                                     XPSRenderProfile::Raster());
        } else {
            RenderXPSPage(page, &device, doc.document.fontCache, doc.fontLibrary, doc.document,
                          doc.linkCursor);
        }
    } catch (const XException &e) {
        result.code = e.code;
    }
    result.output = testing::internal::GetCapturedStdout();
    device.MarkPageEnd();
    result.balance = device.CheckBalance(raster ? XDrawingBalanceChecker::MaskEnd::PopClip
                                                : XDrawingBalanceChecker::MaskEnd::PopMask);
    result.log = device.GetLog();
    return result;
}

// Loads page n as a driver does and draws it into a new recording device.
inline Rendered Render(Document &doc, int n) {
    XRecordingDrawingContext device;
    return RenderInto(device, doc, n);
}

// Draws a single page holding `content` and returns the log.
inline Rendered RenderContent(std::string_view content) {
    auto doc = Open({{Page(content), {}}});
    return Render(*doc, 0);
}

// The log lines between the page clip and its PopClip (the page's own lines left out).
inline std::vector<std::string> Inner(const Rendered &rendered) {
    std::vector<std::string> lines = rendered.log;
    if (lines.size() >= 3 && lines.front().starts_with("ClipPath") && lines[lines.size() - 2] == "PopClip" &&
        lines.back() == "PageEnd")
        return {lines.begin() + 1, lines.end() - 2};
    return lines;
}

} // namespace RenderFixtures
