#include "resource/XResources.h"

#include "ScopedEnvironment.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A temporary resource folder named by FOLIVO_RESOURCES for the test's duration.
class ResourcesTest : public testing::Test {
protected:
    void Touch(const std::string &name) { std::ofstream(m_Folder + "/" + name) << "x"; }

    const ScratchFolder m_Scratch;
    const std::string m_Folder = m_Scratch.Path().string();
    const ScopedEnvironment m_Variable{"FOLIVO_RESOURCES", m_Folder.c_str()};
};

TEST_F(ResourcesTest, EnvironmentVariableNamesTheFolder) {
    Touch("Profile.icc");
    EXPECT_EQ(XResources::ResourceDirectory(), m_Folder);
    EXPECT_EQ(XResources::PathForResource("Profile", "icc"), m_Folder + "/Profile.icc");
}

TEST_F(ResourcesTest, MissingFilesAndFoldersGiveNoPath) {
    fs::create_directory(m_Folder + "/Folder.icc");
    EXPECT_EQ(XResources::PathForResource("Absent", "icc"), "");
    EXPECT_EQ(XResources::PathForResource("Folder", "icc"), "");
}

TEST_F(ResourcesTest, NamesThatLeaveTheFolderAreRefused) {
    Touch("Inside.icc");
    Touch(".hidden.icc");
    fs::create_directory(m_Folder + "/sub");
    std::ofstream(m_Folder + "/sub/Nested.icc") << "x";
    for (const char *name : {"sub/Nested", "../Inside", ".hidden", ""})
        EXPECT_EQ(XResources::PathForResource(name, "icc"), "") << name;
    EXPECT_EQ(XResources::PathForResource("Inside", "../icc"), "");
    EXPECT_EQ(XResources::PathForResource("Inside", "icc"), m_Folder + "/Inside.icc");
}

TEST_F(ResourcesTest, WithoutTheVariableTheBuiltInFolderServes) {
    unsetenv("FOLIVO_RESOURCES");
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "resources";
    if (fs::exists(beside))
        GTEST_SKIP() << "a resource folder lies beside the test program";
    EXPECT_EQ(XResources::ResourceDirectory(), FOLIVO_RESOURCE_DIR_DEFAULT);
    EXPECT_NE(XResources::PathForResource("GenericGray", "icc"), "");
}

} // namespace
