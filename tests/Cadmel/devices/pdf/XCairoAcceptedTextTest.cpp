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

// Text that is not UTF-8 is given no characters, as the information dictionary writes it.
TEST(XCairoAcceptedText, MalformedTextBecomesEmpty) {
    const std::string bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"};
    for (const std::string &text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CairoAcceptedText(text), "");
    }
}

// cairo takes the text made from any run of characters as a title and an outline item: its surface stays
// without error.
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
}
