/*
 * Tests the string helpers used to name package parts. Bounded copy and append cut the text to the
 * buffer but return the length the whole text would have had. A scheme or a "//" authority at the
 * start is recognised. Dot segments are removed from the path part only. A reference is joined to
 * a base part name and cleaned. ResolveXPSPartName is checked for its joined results and for
 * returning false when the cleaned name does not fit, in which case the buffer still holds the cut
 * text.
 */
#include "package/XPSPackageInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(XPSURI, CopyTextCutsWithinTheBufferAndReportsTheSourceLength) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CopyText(buffer, "abc", sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    // With 4 bytes only three characters and the terminator fit, so "abcdef" is cut to "abc" while
    // the return value is still its full length, 6.
    EXPECT_EQ(CopyText(buffer, "abcdef", sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "abc");
    // A size of zero writes nothing, so the buffer keeps "abc", yet the source length 2 is still
    // returned.
    EXPECT_EQ(CopyText(buffer, "zz", 0), 2u);
    EXPECT_STREQ(buffer, "abc");
}

TEST(XPSURI, AppendTextCutsWithinTheBufferAndReportsTheWholeLength) {
    char buffer[6] = "ab";
    EXPECT_EQ(AppendText(buffer, "cde", sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "abcde");
    // "abcde" already fills the 6 bytes with its terminator, so nothing of "fg" is added; 7 is the
    // length the joined text would have had.
    EXPECT_EQ(AppendText(buffer, "fg", sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "abcde");
    char full[3] = {'a', 'b', 'c'}; // no NUL inside the size
    // With no terminator within the size the existing text counts as 3 long, so the result is 3 +
    // 1 = 4 and the three bytes stay as they were.
    EXPECT_EQ(AppendText(full, "d", sizeof full), 4u);
    EXPECT_EQ(std::memcmp(full, "abc", 3), 0);
}

TEST(XPSURI, SchemeAndAuthorityAreRecognised) {
    struct Case {
        const char *text;
        size_t scheme;    // offset SkipURIScheme returns
        size_t authority; // offset SkipURIAuthority returns
        bool absolute;
    };
    // Scheme offsets point just past the colon ("http" gives 5), and authority offsets point at
    // the end of the host ("//host/path" gives 6). A scheme must start with a letter and come
    // before any '/', so "1a:b", "a/b:c" and ":x" have none, and a plain path is not absolute.
    const Case cases[] = {
        {"http://example.com/a", 5, 0, true},
        {"h:x", 2, 0, true},
        {"a+b-c.d:rest", 8, 0, true},
        {"mailto:someone@example.com", 7, 0, true},
        {"//host/path", 0, 6, true},
        {"//host?q", 0, 6, true},
        {"//host", 0, 6, true},
        {"/Documents/1", 0, 0, false},
        {"Pages/1.fpage", 0, 0, false},
        {"1a:b", 0, 0, false},
        {"a/b:c", 0, 0, false},
        {":x", 0, 0, false},
        {"", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<size_t>(SkipURIScheme(c.text) - c.text), c.scheme);
        EXPECT_EQ(static_cast<size_t>(SkipURIAuthority(c.text) - c.text), c.authority);
        EXPECT_EQ(IsAbsoluteURI(c.text), c.absolute);
    }
}

TEST(XPSURI, CleanURIPathRemovesDotSegmentsOfThePathOnly) {
    struct Case {
        const char *text, *cleaned;
    };
    // Leading ".." segments of a relative path are kept ("x/../../y" gives "../y"), but at the
    // root of an absolute path they are dropped ("/../x" gives "/x"). An empty relative result
    // becomes ".", except after a scheme ("h:a/.." gives "h:"). Text from the first '?' or '#' is
    // left alone, and percent-encoded dots are not treated as dots.
    const Case cases[] = {
        {"/a/./b//c/../d", "/a/b/d"},
        {"x/../../y", "../y"},
        {"/../x", "/x"},
        {"a/..", "."},
        {"", "."},
        {".", "."},
        {"./a", "a"},
        {"..", ".."},
        {"../../a", "../../a"},
        {"a/../../b/../c", "../c"},
        {"/..", "/"},
        {"/a/b/../../../../c", "/c"},
        {"a/b/", "a/b"},
        {"/a/b/.", "/a/b"},
        {"/", "/"},
        {"//", "//"},
        {"h://e/a/../b", "h://e/b"},
        {"//e/a/../b", "//e/b"},
        {"h:/a/./b", "h:/a/b"},
        {"h:a/..", "h:"},
        {"/a/b#x/../y", "/a/b#x/../y"},
        {"/a/./b?q=/../#f", "/a/b?q=/../#f"},
        {"/a/#x", "/a#x"},
        {"/a/%2e%2e/b", "/a/%2e%2e/b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        CleanURIPath(text);
        EXPECT_EQ(text, c.cleaned);
    }
}

TEST(XPSURI, ResolveXPSPartNameJoinsRelativeReferencesToTheBase) {
    struct Case {
        const char *base, *reference, *resolved;
    };
    // The base is treated as a directory, so "Pages/1.fpage" goes beneath "/Documents/1". An empty
    // or null base means the root, and climbing never leaves "/". An empty reference gives the
    // base itself. A reference with a scheme or authority is only cleaned.
    const Case cases[] = {
        {"/Documents/1", "Pages/1.fpage", "/Documents/1/Pages/1.fpage"},
        {"/Documents/1", "../Resources/x.png", "/Documents/Resources/x.png"},
        {"/Documents/1/", "a", "/Documents/1/a"},
        {"", "FixedDocumentSequence.fdseq", "/FixedDocumentSequence.fdseq"},
        {nullptr, "a", "/a"},
        {"/Documents/1", "", "/Documents/1"},
        {"/Documents/1", "/Resources/f.ttf", "/Resources/f.ttf"},
        {"/Documents/1", "../../../../etc/passwd", "/etc/passwd"},
        {"/Documents/1", "/../../x", "/x"},
        {"Documents/1", "../../../x", "/x"}, // part names are taken from the package root
        {"/Documents/1", "Pages/1.fpage#Target", "/Documents/1/Pages/1.fpage#Target"},
        {"/Documents/1/Pages", "#Target", "/Documents/1/Pages#Target"},
        {"/Documents/1", "Pages/../../../x#a/../b", "/x#a/../b"},
        {"/Documents/1", "Pages/a%20b.fpage", "/Documents/1/Pages/a%20b.fpage"},
        {"/Documents/1", "%2e%2e/%2e%2e/x", "/Documents/1/%2e%2e/%2e%2e/x"},
        {"/Documents/1", "http://example.com/a/../b", "http://example.com/b"},
        {"/Documents/1", "//server/share/x", "//server/share/x"},
        {"/Documents/1", "mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "(null)") + " + " + c.reference);
        char name[kXPSPartNameSize];
        EXPECT_TRUE(ResolveXPSPartName(name, c.base, c.reference, sizeof name));
        EXPECT_STREQ(name, c.resolved);
    }
}

TEST(XPSURI, ResolveXPSPartNameReportsAResultThatDoesNotFit) {
    char name[kXPSPartNameSize];
    // "/" plus kXPSPartNameSize - 2 characters plus the terminator fills the buffer exactly.
    const std::string longest(kXPSPartNameSize - 2, 'a'); // "/" + this is 1,023 bytes
    EXPECT_TRUE(ResolveXPSPartName(name, "", longest.c_str(), sizeof name));
    EXPECT_EQ(std::strlen(name), kXPSPartNameSize - 1);

    const std::string tooLong = longest + "b";
    // One character more does not fit: the call returns false and the buffer keeps the first
    // kXPSPartNameSize - 1 characters.
    EXPECT_FALSE(ResolveXPSPartName(name, "", tooLong.c_str(), sizeof name));
    EXPECT_EQ(std::strlen(name), kXPSPartNameSize - 1);
    EXPECT_EQ(name[kXPSPartNameSize - 2], 'a');

    // The cleaned result counts, not the joined text.
    std::string climbing;
    // The joined text is "/base/" plus 2,003 characters, far over the size, but cleaning reduces
    // it to "/base/end".
    for (int i = 0; i < 400; ++i)
        climbing += "x/../";
    climbing += "end";
    EXPECT_TRUE(ResolveXPSPartName(name, "/base", climbing.c_str(), sizeof name));
    EXPECT_STREQ(name, "/base/end");

    char small[8];
    // "/Documents/x" is 12 characters, so only its first 7 fit in 8 bytes.
    EXPECT_FALSE(ResolveXPSPartName(small, "/Documents", "x", sizeof small));
    EXPECT_STREQ(small, "/Docume");
}
