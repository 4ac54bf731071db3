#include "text/FileNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ExtensionCase {
    const char *name;
    std::optional<std::string> extension;
};

void PrintTo(const ExtensionCase &c, std::ostream *os) {
    *os << '"' << c.name << '"';
}

class GetFileExtensionCases : public testing::TestWithParam<ExtensionCase> {};

TEST_P(GetFileExtensionCases, GivesTheTextAfterTheLastDot) {
    EXPECT_EQ(GetFileExtension(GetParam().name), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(GetFileExtension, GetFileExtensionCases,
                         testing::Values(ExtensionCase{"/Resources/Fonts/ABC.odttf", "odttf"},
                                         ExtensionCase{"font.tar.gz", "gz"}, ExtensionCase{".ttf", "ttf"},
                                         ExtensionCase{"/Dir.d/Font", "d/Font"},
                                         ExtensionCase{"Font.", std::nullopt},
                                         ExtensionCase{"Font", std::nullopt},
                                         ExtensionCase{"", std::nullopt}));

struct PathCase {
    const wchar_t *path;
    const wchar_t *lastComponent;
    const wchar_t *baseName;
};

class BackslashPathCases : public testing::TestWithParam<PathCase> {};

TEST_P(BackslashPathCases, SplitsAtTheLastBackslash) {
    EXPECT_EQ(GetLastPathComponent(GetParam().path), GetParam().lastComponent);
    EXPECT_EQ(GetBaseNameWithoutExtension(GetParam().path), GetParam().baseName);
}

INSTANTIATE_TEST_SUITE_P(
    GetLastPathComponent, BackslashPathCases,
    testing::Values(PathCase{L"C:\\Docs\\report.final.xps", L"report.final.xps", L"report.final"},
                    PathCase{L"C:\\Docs\\README", L"README", L"README"},
                    PathCase{L"C:\\Do.cs\\README", L"README", L"README"}, PathCase{L"C:\\Docs\\", L"", L""},
                    PathCase{L"\\.profile", L".profile", L""},
                    PathCase{L"report.xps", L"report.xps", L"report.xps"}, PathCase{L"", L"", L""}));

} // namespace
