/*
 * Checks GetDocumentTypeForUTI, which maps a type identifier string to an integer document code.
 * The first test fixes one code per main identifier. The later tests derive the remaining codes
 * from those: aliases, ".macroenabled" variants and "-template" variants. The last test shows that
 * any other input gives 0.
 */
#include "kit/DocumentTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(DocumentTypes, IdentifiersMapToTheirCodes) {
    // One identifier for each code; the aliases, macro-enabled variants and templates follow from these
    // below.
    const struct {
        const char *type;
        int32_t code;
    } cases[] = {
        {"public.rtf", 1},
        {"com.apple.rtfd", 2},
        {"public.html", 3},
        {"public.text", 4},
        {"public.plain-text", 5},
        {"com.apple.webarchive", 6},
        {"org.oasis-open.opendocument.text", 7},
        {"org.openoffice.text", 9},
        {"org.openxmlformats.wordprocessingml.document", 11},
        {"com.microsoft.word.wordml", 12},
        {"com.microsoft.word.doc", 13},
        {"com.apple.traditional-mac-plain-text", 14},
        {"com.apple.keynote.key", 16},
        {"com.microsoft.powerpoint.ppt", 17},
        {"com.microsoft.excel.xls", 18},
        {"org.oasis-open.opendocument.graphics", 19},
        {"org.oasis-open.opendocument.presentation", 21},
        {"org.oasis-open.opendocument.spreadsheet", 23},
        {"org.oasis-open.opendocument.chart", 25},
        {"org.oasis-open.opendocument.image", 27},
        {"org.oasis-open.opendocument.formula", 29},
        {"org.oasis-open.opendocument.text-master", 31},
        {"org.oasis-open.opendocument.text-web", 32},
        {"org.openxmlformats.wordprocessingml.template", 33},
        {"org.openxmlformats.spreadsheetml.sheet", 34},
        {"org.openxmlformats.presentationml.presentation", 36},
        {"org.openxmlformats.presentationml.template", 37},
    };
    // Each row compares the lookup result with its code, and the identifier is printed when a row
    // fails.
    for (const auto &c : cases)
        EXPECT_EQ(GetDocumentTypeForUTI(c.type), c.code) << c.type;
}

// Each alias must resolve to exactly the code of its main identifier, not to a code of its own.
TEST(DocumentTypes, AliasesShareTheCodeOfTheirMainIdentifier) {
    const struct {
        const char *alias;
        const char *main;
    } cases[] = {
        {"com.apple.log", "public.plain-text"},
        {"com.apple.crashreport", "public.plain-text"},
        {"com.apple.panicreport", "public.plain-text"},
        {"com.apple.hangreport", "public.plain-text"},
        {"com.apple.spinreport", "public.plain-text"},
        {"com.apple.aslquery", "public.plain-text"},
        {"org.oasis.opendocument.text", "org.oasis-open.opendocument.text"},
        {"org.oasis-open.opendocument", "org.oasis-open.opendocument.text"},
        {"com.apple.iWork.Keynote.key", "com.apple.keynote.key"},
        {"org.openxmlformats.spreadsheetml.template", "org.openxmlformats.wordprocessingml.template"},
        {"org.openxmlformats.presentationml.slideshow", "org.openxmlformats.presentationml.presentation"},
    };
    for (const auto &c : cases) {
        // Checking that the main identifier is known first keeps the next check from passing when
        // both lookups return 0.
        EXPECT_NE(GetDocumentTypeForUTI(c.main), 0) << c.main;
        EXPECT_EQ(GetDocumentTypeForUTI(c.alias), GetDocumentTypeForUTI(c.main)) << c.alias;
    }
}

// Appending ".macroenabled" to any of these identifiers must leave the code unchanged. This holds
// for both template spellings as well.
TEST(DocumentTypes, MacroEnabledVariantsShareTheCodeOfThePlainType) {
    // The loop variable is a std::string so that the suffix can be appended with +.
    for (const std::string type :
         {"org.openxmlformats.wordprocessingml.document", "org.openxmlformats.wordprocessingml.template",
          "org.openxmlformats.spreadsheetml.template", "org.openxmlformats.spreadsheetml.sheet",
          "org.openxmlformats.presentationml.presentation", "org.openxmlformats.presentationml.slideshow",
          "org.openxmlformats.presentationml.template"}) {
        EXPECT_NE(GetDocumentTypeForUTI(type), 0) << type;
        EXPECT_EQ(GetDocumentTypeForUTI(type + ".macroenabled"), GetDocumentTypeForUTI(type)) << type;
    }
}

// A "-template" suffix gives the code one above the plain type. For example, text is 7 and its
// template is 8, openoffice text is 9 and its template is 10, and graphics is 19 and its template
// is 20. This is why the codes in the first test skip those numbers.
TEST(DocumentTypes, TemplatesTakeTheCodeAfterTheirDocumentType) {
    for (const std::string type :
         {"org.oasis-open.opendocument.text", "org.openoffice.text", "org.oasis-open.opendocument.graphics",
          "org.oasis-open.opendocument.presentation", "org.oasis-open.opendocument.spreadsheet",
          "org.oasis-open.opendocument.chart", "org.oasis-open.opendocument.image",
          "org.oasis-open.opendocument.formula"}) {
        EXPECT_NE(GetDocumentTypeForUTI(type), 0) << type;
        // The plain type is checked as non-zero on the line above, so 0 + 1 cannot pass here by
        // accident.
        EXPECT_EQ(GetDocumentTypeForUTI(type + "-template"), GetDocumentTypeForUTI(type) + 1) << type;
    }
}

TEST(DocumentTypes, AnythingElseIsZero) {
    // Matching is exact and case-sensitive: "public.RTF", a trailing space, a truncated name and a
    // dangling dot all give 0. So does "com.apple.Keynote.key", although
    // "com.apple.iWork.Keynote.key" is an alias. The last view is built with length 11, so its
    // trailing NUL byte is part of the input and must not be cut off.
    for (const std::string_view type :
         {std::string_view(""), std::string_view("public.RTF"), std::string_view("public.rtf "),
          std::string_view("org.oasis-open.opendocument."),
          std::string_view("org.oasis-open.opendocument.tex"), std::string_view("com.apple.Keynote.key"),
          std::string_view("public.jpeg"), std::string_view("org.openxmlformats.presentationml"),
          std::string_view("public.rtf\0", 11)})
        EXPECT_EQ(GetDocumentTypeForUTI(type), 0) << type;
}
