#include "pdf/XCairoAcceptedText.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cstdint>
#include <string>

namespace {

constexpr const char *kReplacement = "\xEF\xBF\xBD";

std::string UTF8(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool IsScalarValue(uint32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

cairo_status_t Discard(void *, const unsigned char *, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

// The status of a one-page PDF surface, finished, that was given `text` as its title and as the title of an
// outline item.
cairo_status_t StatusWithTitle(const std::string &text) {
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, 100, 100);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, text.c_str());
    cairo_pdf_surface_add_outline(surface, CAIRO_PDF_OUTLINE_ROOT, text.c_str(), "page=1", {});
    cairo_t *cr = cairo_create(surface);
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status;
}

} // namespace

// Every Unicode scalar value but NUL: each noncharacter becomes U+FFFD, every other character keeps its
// bytes.
TEST(XCairoAcceptedText, OnlyNoncharactersAreReplaced) {
    int replaced = 0;
    for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
        if (!IsScalarValue(c))
            continue;
        const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) >= 0xFFFE;
        if (IsUnicodeNoncharacter(static_cast<int32_t>(c)) != noncharacter)
            ADD_FAILURE() << "noncharacter U+" << std::hex << c;
        const std::string text = "a" + UTF8(c) + "z";
        const std::string expected = noncharacter ? std::string("a") + kReplacement + "z" : text;
        if (CairoAcceptedText(text) != expected)
            ADD_FAILURE() << "U+" << std::hex << c;
        replaced += noncharacter;
    }
    EXPECT_EQ(replaced, 32 + 17 * 2);
    EXPECT_EQ(CairoAcceptedText(UTF8(0xFFFF) + UTF8(0x10FFFE) + UTF8(0xFDD0)),
              std::string(kReplacement) + kReplacement + kReplacement);
    EXPECT_EQ(CairoAcceptedText(""), "");
}

// Each sequence that is not a well-formed character becomes one U+FFFD, the characters around it kept.
TEST(XCairoAcceptedText, EachMalformedSequenceBecomesOneReplacement) {
    const std::string r = kReplacement;
    struct Case {
        const char *label;
        std::string text;
        std::string accepted;
    };
    const Case cases[] = {
        {"byte beyond any lead",
         "a\xFF"
         "b",
         "a" + r + "b"},
        {"lead byte 0xF8",
         "a\xF8\x88\x80\x80\x80"
         "b",
         "a" + r + r + r + r + r + "b"},
        {"stray continuation bytes",
         "a\x80\xBF"
         "b",
         "a" + r + r + "b"},
        {"lead at the end", "a\xC3", "a" + r},
        {"missing continuation",
         "\xE2\x82"
         "b\xF0\x9F\x98"
         "c",
         r + "b" + r + "c"},
        {"overlong slash",
         "a\xC0\xAF"
         "b",
         "a" + r + "b"},
        {"overlong of three bytes",
         "a\xE0\x80\xAF"
         "b",
         "a" + r + "b"},
        {"overlong of four bytes",
         "a\xF0\x80\x80\xAF"
         "b",
         "a" + r + "b"},
        {"overlong NUL", "\xC0\x80", r},
        {"lone high surrogate",
         "a\xED\xA0\x80"
         "b",
         "a" + r + "b"},
        {"lone low surrogate",
         "a\xED\xBF\xBF"
         "b",
         "a" + r + "b"},
        {"surrogate pair in two sequences", "\xED\xA0\xBD\xED\xB8\x80", r + r},
        {"beyond U+10FFFF",
         "a\xF4\x90\x80\x80"
         "b",
         "a" + r + "b"},
        {"a lead byte ending a sequence early", "\xE2\xC3\xA9", r + "\xC3\xA9"},
        {"noncharacter beside a malformed sequence", "\xEF\xBF\xBF\xC0\xAF\xE2\x82\xAC",
         r + r + "\xE2\x82\xAC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CairoAcceptedText(c.text), c.accepted);
    }
}

// cairo takes the text made from any run of characters, or of malformed sequences, as a title and an outline
// item: its surface stays without error.
TEST(XCairoAcceptedText, CairoTakesEveryTextMade) {
    constexpr uint32_t kRun = 0x4000;
    for (uint32_t first = 1; first <= 0x10FFFF; first += kRun) {
        std::string text;
        for (uint32_t c = first; c < first + kRun && c <= 0x10FFFF; ++c)
            if (IsScalarValue(c))
                text += UTF8(c);
        EXPECT_EQ(StatusWithTitle(CairoAcceptedText(text)), CAIRO_STATUS_SUCCESS)
            << "from U+" << std::hex << first;
    }
    // Every byte, and every two-byte sequence, that is not a character by itself.
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) {
        bytes += static_cast<char>(b);
        for (int next = 0x80; next <= 0xBF; next += 0x1F) {
            bytes += static_cast<char>(b);
            bytes += static_cast<char>(next);
        }
    }
    EXPECT_EQ(StatusWithTitle(CairoAcceptedText(bytes)), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(StatusWithTitle(CairoAcceptedText("\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF")),
              CAIRO_STATUS_SUCCESS);
}
