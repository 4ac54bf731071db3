/*
 * Opens every package of the test corpus and checks what the opener promises: a package either
 * opens without printing anything and with consistent page and link lists, or fails printing one
 * of the expected codes and keeps no walk state. Packages in the corpus's rendering folder must
 * open, and their page count must match the reference images beside them. The test is skipped when
 * the corpus holds no packages.
 */
#include "document/XPSDocument.h"

#include "Corpus.h"
#include "ZipReaderCodes.h"
#include "document/XPSDocumentInternal.h"
#include "stream/XFileStream.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The codes an open may end with: those ZipReaderCodes gives, together with the four listed here.
const std::set<int> kOpenCodes =
    ZipReaderCodes({kStreamCannotOpenFile, kXPSNoStartPart, kXPSTooManyPages, kXMLSyntaxError});

// The code a failed open printed last, or 0 when the output does not end in one.
int PrintedCode(const std::string &output) {
    // Takes the text after the last minus, which must be non-empty digits. For "...start part-108"
    // this gives -108, because the minus is kept in the substring that stoi reads; "a-b" or a
    // trailing minus gives 0.
    const size_t minus = output.rfind('-');
    if (minus == std::string::npos || minus + 1 == output.size() ||
        output.find_first_not_of("0123456789", minus + 1) != std::string::npos)
        return 0;
    return std::stoi(output.substr(minus));
}

// Page counts that the reference renderings beside the well-formed documents show ("NAME-PAGE.png").
std::map<std::string, int> ReferencePageCounts(const std::filesystem::path &folder) {
    std::map<std::string, int> counts;
    if (!std::filesystem::is_directory(folder))
        return counts;
    for (const auto &item : std::filesystem::directory_iterator(folder)) {
        const std::string stem = item.path().stem().string();
        // rfind keeps dashes inside the name, so "my-doc-2.png" counts page 2 for "my-doc".
        const size_t dash = stem.rfind('-');
        if (item.path().extension() != ".png" || dash == std::string::npos)
            continue;
        const int page = std::atoi(stem.c_str() + dash + 1);
        int &count = counts[stem.substr(0, dash)];
        // The highest page number seen becomes the count; a new map entry starts at 0.
        count = std::max(count, page);
    }
    return counts;
}

void CheckLists(const XPSDocument &document) {
    int32_t index = 0;
    // The pages form a linked list whose indices must run 0, 1, 2 in order and whose length must
    // equal pageCount; each link target must point at one of those pages.
    for (const XPSPage *page = document.pages.get(); page; page = page->next.get(), ++index) {
        EXPECT_EQ(page->index, index);
        EXPECT_FALSE(page->name.empty());
    }
    EXPECT_EQ(index, document.pageCount);
    for (const XPSLinkTarget *t = document.linkTargets.get(); t; t = t->next.get()) {
        EXPECT_GE(t->pageIndex, 0);
        EXPECT_LT(t->pageIndex, document.pageCount);
    }
}

} // namespace

TEST(XPSDocumentCorpus, EveryPackageOpensOrFailsWithACode) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";

    const std::filesystem::path rendering = CorpusFolder() / "rendering";
    const std::map<std::string, int> referencePages = ReferencePageCounts(rendering / "reference");
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.string());
        XPSDocument document;
        testing::internal::CaptureStdout();
        const bool opened = OpenXPSDocument(document, file);
        const std::string output = testing::internal::GetCapturedStdout();
        if (opened) {
            EXPECT_EQ(output, "");
            CheckLists(document);
        } else {
            EXPECT_TRUE(kOpenCodes.count(PrintedCode(output))) << output;
            // A failed open must leave no walk state behind.
            EXPECT_EQ(document.walkBase, nullptr);
        }
        if (file.parent_path() == rendering) {
            const auto expected = referencePages.find(file.stem().string());
            EXPECT_TRUE(opened) << output;
            // Only the page count needs a reference; a rendering package without reference images
            // must still open.
            if (expected != referencePages.end()) {
                EXPECT_EQ(document.pageCount, expected->second);
            }
        }
    }
}
