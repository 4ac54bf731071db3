/*
 * Runs every corpus package that opens through LoadXPSCoreProperties and BuildXPSOutline, and
 * accepts success or, for packages outside the rendering directory, one of the known error codes.
 */
#include "CapturedCall.h"
#include "Corpus.h"
#include "XException.h"
#include "ZipReaderCodes.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "stream/XFileStream.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Package reader, XML reader and relationships codes.
const std::set<int> kKnownCodes =
    ZipReaderCodes({kStreamCannotOpenFile, kXMLSyntaxError, kXPSNoRelationships});

} // namespace

TEST(PropertiesAndOutlineCorpus, EveryOpenedDocumentReadsOrFailsWithAKnownCode) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
    // The test is skipped, not failed, when the corpus holds no packages.
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";

    // Standard output is captured for the whole loop and dropped at the end, so messages from
    // failing packages stay out of the test log.
    testing::internal::CaptureStdout();
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.string());
        XPSDocument document;
        // Packages that fail to open are skipped, since only reading properties and outlines is
        // under test.
        if (!OpenXPSDocument(document, file))
            continue;
        // The well-formed documents must read without a failure.
        const bool wellFormed = file.parent_path().filename() == "rendering";
        const int propertiesCode = ThrownCode([&] { LoadXPSCoreProperties(document); });
        EXPECT_TRUE(propertiesCode == 0 || (!wellFormed && kKnownCodes.count(propertiesCode)))
            << "core properties gave " << propertiesCode;
        // A failed properties read must leave no partly built core properties behind.
        if (propertiesCode != 0) {
            EXPECT_EQ(document.coreProperties, nullptr);
        }
        const int outlineCode = ThrownCode([&] { BuildXPSOutline(document); });
        EXPECT_TRUE(outlineCode == 0 || (!wellFormed && kKnownCodes.count(outlineCode)))
            << "outline gave " << outlineCode;
    }
    testing::internal::GetCapturedStdout();
}
