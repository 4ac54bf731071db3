/*
 * Runs the ZIP reader over every package CorpusPackages returns, and skips the test when there are
 * none. Each file is opened and its end record located; any exception at that point must carry a
 * code from kPackageCodes. Otherwise every entry name, and the part each piece entry belongs to,
 * is read once as Markup. Each read must either succeed with a terminating 0 byte or throw a code
 * from the same set.
 */
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"

#include "CapturedCall.h"
#include "Corpus.h"
#include "XException.h"
#include "ZipReaderCodes.h"
#include "stream/XFileStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Built by ZipReaderCodes with kStreamCannotOpenFile passed in, since a corpus file may fail to
// open as well as to parse.
const std::set<int> kPackageCodes = ZipReaderCodes({kStreamCannotOpenFile});

// The part a piece entry belongs to ("a/b.fpage/[3].piece" -> "/a/b.fpage"), or empty.
std::string PartOfPiece(const std::string &entryName) {
    // Traced: in "a/b.fpage/[3].piece" the last slash is at index 9, the text from it starts with
    // "/[", the name ends in 'e' and has ".piece" after the slash, so the result is "/" plus the 9
    // bytes before the slash. A name with no slash, such as "x.piece", gives empty.
    const size_t slash = entryName.rfind('/');
    if (slash == std::string::npos || entryName.compare(slash, 2, "/[") != 0 || entryName.back() != 'e' ||
        entryName.find(".piece", slash) == std::string::npos)
        return {};
    return "/" + entryName.substr(0, slash);
}

// Every code thrown while reading `partName`, or 0; a successful read must end in a 0 byte.
int ReadAndCheck(XPSPackage &package, const std::string &partName) {
    return ThrownCode([&] {
        const auto part = ReadXPSPart(package, partName, XPSPartKind::Markup);
        EXPECT_GE(part->length, 0);
        EXPECT_EQ(part->data[part->length], 0) << partName;
    });
}

} // namespace

TEST(ZipReaderCorpus, EveryListedPartReadsOrFailsWithAKnownCode) {
    const std::vector<std::filesystem::path> files = CorpusPackages();
    if (files.empty())
        GTEST_SKIP() << "no packages in FOLIVO_CORPUS";

    // The reader prints messages before some throws; capturing stdout keeps them out of the log,
    // and GetCapturedStdout at the end stops the capture and discards them.
    testing::internal::CaptureStdout();
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.string());
        XPSPackage package;
        try {
            OpenXPSPackageFile(package, file.c_str());
            FindZipEndOfCentralDirectory(package);
        } catch (const XException &e) {
            // A throw from either opening or locating the end record ends this file's checks, and
            // only its code is judged.
            EXPECT_TRUE(kPackageCodes.count(e.code)) << "open gave " << e.code;
            continue;
        }

        // A set, so the many pieces of one part lead to a single read; the leading "/" turns each
        // entry name into a part name.
        std::set<std::string> names;
        for (const XPSZipEntry &entry : package.entries) {
            names.insert("/" + entry.name);
            if (const std::string part = PartOfPiece(entry.name); !part.empty())
                names.insert(part);
        }
        for (const std::string &name : names) {
            const int code = ReadAndCheck(package, name);
            EXPECT_TRUE(code == 0 || kPackageCodes.count(code)) << name << " gave " << code;
        }
    }
    testing::internal::GetCapturedStdout();
}
