#include "FileBytes.h"
#include "ScratchFolder.h"

#include "convert/XPSFileHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(ReadWholeFile, ReadsEveryByteOrSaysWhyNot) {
    ScratchFolder folder;
    std::string large(100000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    WriteFileBytes(folder.File("large.bin"), large);
    WriteFileBytes(folder.File("empty.bin"), std::string());
    struct Case {
        std::string path;
        int32_t result;
        std::string bytes;
        std::string printed;
    };
    const Case cases[] = {
        {folder.File("large.bin"), kReadWholeFileOK, large, ""},
        {folder.File("empty.bin"), kReadWholeFileOK, "", ""},
        {folder.File("missing.bin"), kReadWholeFileCannotOpen, "",
         "Failed to open file " + folder.File("missing.bin") + ": No such file or directory\n"},
        // A folder opens but cannot be read.
        {folder.Path().string(), kReadWholeFileCannotRead, "", "Failed to"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> bytes{1, 2, 3};
        testing::internal::CaptureStderr();
        const int32_t result = ReadWholeFile(c.path, bytes);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
        if (c.printed.empty())
            EXPECT_EQ(printed, "");
        else
            EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
    }
}

TEST(PathForTemporaryFileWithPrefix, MakesANewFileNamedAfterThePrefixAndAUUID) {
    const fs::path first = PathForTemporaryFileWithPrefix("Folivo");
    const fs::path second = PathForTemporaryFileWithPrefix("Folivo");
    EXPECT_NE(first, second);
    for (const fs::path &path : {first, second}) {
        EXPECT_TRUE(std::regex_match(
            path.filename().string(),
            std::regex("Folivo-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
            << path;
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::file_size(path), 0u);
        fs::remove(path);
    }
}
