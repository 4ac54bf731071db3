#include "CapturedCall.h"
#include "Corpus.h"
#include "XException.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Package reader, XML reader and relationships codes.
const std::set<int> kKnownCodes = {-97,  -98,  -99,  -101, -102, -103, -104, -105,
                                   -106, -107, -109, -111, -131, -132, -133, -147};

} // namespace

TEST(PropertiesAndOutlineCorpus, EveryOpenedDocumentReadsOrFailsWithAKnownCode) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";

    testing::internal::CaptureStdout();
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.string());
        XPSDocument document;
        if (!OpenXPSDocument(document, file))
            continue;
        // The well-formed documents must read without a failure.
        const bool wellFormed = file.parent_path().filename() == "rendering";
        const int propertiesCode = ThrownCode([&] { LoadXPSCoreProperties(document); });
        EXPECT_TRUE(propertiesCode == 0 || (!wellFormed && kKnownCodes.count(propertiesCode)))
            << "core properties gave " << propertiesCode;
        if (propertiesCode != 0) {
            EXPECT_EQ(document.coreProperties, nullptr);
        }
        const int outlineCode = ThrownCode([&] { BuildXPSOutline(document); });
        EXPECT_TRUE(outlineCode == 0 || (!wellFormed && kKnownCodes.count(outlineCode)))
            << "outline gave " << outlineCode;
    }
    testing::internal::GetCapturedStdout();
}
