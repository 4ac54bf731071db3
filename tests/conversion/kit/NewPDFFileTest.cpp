/*
 * Checks that WriteNewPDFNamedAfter names its output after the source file and keeps the name
 * within 255 bytes. This must hold even when the source name already fills that limit, and when a
 * second run into the same folder needs a different name. The caller passes a callback that writes
 * the PDF bytes to the chosen path; returning true reports success.
 */
#include "kit/NewPDFFile.h"
#include "FileBytes.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(NewPDFFile, SourcesWithLongNamesGiveAPDFWhoseNameFits) {
    // 252 bytes before ".md", 255 bytes without an extension, and 251 bytes converted twice: each of its
    // names, the numbered one too, must fit 255 bytes.
    const std::vector<std::string> sources = {std::string(252, 'a') + ".md", std::string(255, 'b'),
                                              std::string(251, 'c') + ".md"};
    for (const std::string &source : sources) {
        SCOPED_TRACE(source.size());
        // Each source gets its own scratch folder, so its two runs can collide only with each
        // other.
        ScratchFolder folder;
        for (int run = 0; run < 2; ++run) {
            bool written = false;
            EXPECT_TRUE(WriteNewPDFNamedAfter(folder.Path(), fs::path("/sources") / source,
                                              [&](const fs::path &path) {
                                                  WriteFileBytes(path, "%PDF-1.4");
                                                  // The assignment records that the callback ran and
                                                  // also supplies true as the callback's result.
                                                  return written = true;
                                              }));
            EXPECT_TRUE(written);
        }
        const std::vector<std::string> names = FileNames(folder.Path());
        // Exactly two files must exist, so the second run produced a new name rather than
        // overwriting the first file.
        ASSERT_EQ(names.size(), 2u);
        for (const std::string &name : names) {
            EXPECT_LE(name.size(), 255u);
            EXPECT_TRUE(name.ends_with(".pdf")) << name;
            // The first character survives any shortening, so each name still starts like its
            // source.
            EXPECT_EQ(name.front(), source.front());
            EXPECT_EQ(ReadFileBytes(folder.Path() / name), "%PDF-1.4");
        }
    }
}
