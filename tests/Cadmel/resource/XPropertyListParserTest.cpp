#include "resource/XPropertyListParser.h"

#include "resource/XLibplistCalls.h"

#include "PropertyListFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

bool Parses(const std::string &bytes) {
    return XParsePropertyList(bytes.data(), bytes.size()) != nullptr;
}

// A binary list whose root is `depth` arrays, each holding the next.
std::string BinaryChain(int depth) {
    std::vector<std::string> objects;
    for (int level = 0; level + 1 < depth; ++level)
        objects.push_back(BinaryArray({uint16_t(level + 1)}));
    objects.push_back(BinaryArray({}));
    return BinaryPropertyList(objects);
}

// A binary list of `levels` arrays, each referring twice to the one below: a few bytes that libplist would
// expand into 2^levels nodes.
std::string BinaryDoublingArrays(int levels) {
    std::vector<std::string> objects;
    for (int level = 0; level < levels; ++level)
        objects.push_back(BinaryArray({uint16_t(level + 1), uint16_t(level + 1)}));
    objects.push_back(BinaryInteger(7));
    return BinaryPropertyList(objects);
}

struct Case {
    const char *name;
    std::string bytes;
    bool parses;
};

std::string Repeated(std::string_view text, int times) {
    std::string out;
    for (int time = 0; time < times; ++time)
        out += text;
    return out;
}

std::vector<Case> Cases() {
    const std::string xmlHead = "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\">";
    const int limit = kXPropertyListMaximumDepth;
    return {
        {"XML at the depth limit", NestedArraysXML(kXPropertyListMaximumDepth), true},
        {"XML one deeper", NestedArraysXML(kXPropertyListMaximumDepth + 1), false},
        {"XML 200,000 deep", NestedArraysXML(200000), false},
        {"XML value in the deepest container",
         xmlHead + Repeated("<array>", limit) + "<string>x</string>" + Repeated("</array>", limit) +
             "</plist>",
         true},
        {"XML tag inside a value", xmlHead + "<array><string><array/></string></array></plist>", false},
        {"XML with values",
         xmlHead + "<dict><key>a</key><array><string>x &lt;y&gt;</string><true/></array>"
                   "<key>b</key><integer>-3</integer></dict></plist>",
         true},
        {"XML tags inside a comment", xmlHead + "<!-- </array></array> --><array/></plist>", true},
        {"XML closing more than it opened", "<plist></array></array></plist>", false},
        // Markup whose end depends on whether a reader skips quotes, or that holds an internal subset.
        {"XML quoted '>' in a tag", xmlHead + "<array a='>'><array/></array></plist>", false},
        {"XML quoted '?>' in an instruction", "<?xml a=\"?></array>\"?>" + xmlHead + "<array/></plist>",
         false},
        {"XML internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><array/></plist>", false},
        {"XML unclosed comment", xmlHead + "<array/><!-- </plist>", false},
        {"XML unclosed tag", xmlHead + "<array", false},
        {"not XML", "hello", false},
        {"binary at the depth limit", BinaryChain(kXPropertyListMaximumDepth), true},
        {"binary one deeper", BinaryChain(kXPropertyListMaximumDepth + 1), false},
        {"binary shared references", BinaryDoublingArrays(4), true},
        {"binary references expanding past the node budget", BinaryDoublingArrays(24), false},
        {"binary cycle", BinaryPropertyList({BinaryArray({1}), BinaryArray({0})}), false},
        {"binary reference out of range", BinaryPropertyList({BinaryArray({5})}), false},
        {"binary root out of range", BinaryPropertyList({BinaryInteger(1)}, 3), false},
        {"binary cut short", BinaryChain(3).substr(0, 20), false},
        {"XML NUL in a key", xmlHead + std::string("<dict><key>a\0b</key><true/></dict></plist>", 42), false},
        {"binary NUL in a string",
         BinaryPropertyList({std::string("\x53"
                                         "a\0b",
                                         4)}),
         false},
        {"binary string",
         BinaryPropertyList({std::string("\x53"
                                         "abc",
                                         4)}),
         true},
    };
}

TEST(XPropertyListParser, StructureIsBoundedBeforeLibplistSeesIt) {
    for (const Case &test : Cases()) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(XPropertyListWithinBounds(test.bytes.data(), test.bytes.size()), test.parses);
        EXPECT_EQ(Parses(test.bytes), test.parses);
    }
}

TEST(XPropertyListParser, ListsLibplistWroteComeBackInBothForms) {
    plist_t dict = plist_new_dict();
    plist_t inner = plist_new_array();
    plist_array_append_item(inner, plist_new_string("x"));
    plist_array_append_item(inner, plist_new_real(1.5));
    plist_dict_set_item(dict, "list", inner);
    plist_dict_set_item(dict, "count", plist_new_uint(42));
    const XPlistPtr original(dict);
    char *xml = nullptr, *binary = nullptr;
    uint32_t xmlLength = 0, binaryLength = 0;
    plist_to_xml(dict, &xml, &xmlLength);
    plist_to_bin(dict, &binary, &binaryLength);
    for (const std::string &bytes : {std::string(xml, xmlLength), std::string(binary, binaryLength)}) {
        const XPlistPtr read = XParsePropertyList(bytes.data(), bytes.size());
        ASSERT_TRUE(read);
        uint64_t count = 0;
        plist_get_uint_val(plist_dict_get_item(read.get(), "count"), &count);
        EXPECT_EQ(count, 42u);
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(read.get(), "list")), 2u);
    }
    XFreePropertyListMemory(xml);
    XFreePropertyListMemory(binary);
}

} // namespace
