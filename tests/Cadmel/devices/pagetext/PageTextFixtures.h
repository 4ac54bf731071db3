// Fixtures for the page-text tests: a DejaVu Sans font, glyph runs laid out with its advances, a page
// model built by hand, and an output stream that keeps what it is given (or refuses it).
#pragma once

#include "font/XFont.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XText.h"
#include "output/XOutputStream.h"
#include "stream/XBuffer.h"
#include "pagetext/XTextPage.h"
#include "pagetext/XTextStyle.h"

#include <ft2build.h>
#include FT_ADVANCES_H

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

inline constexpr const char *kPageTextFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline constexpr const char *kPageTextBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The font at `path`, named `name` (after its family when null).
inline XFontPtr LoadPageTextFont(const char *name = nullptr, const char *path = kPageTextFontPath) {
    XFontPtr font(new XFont());
    font->LoadFromFile(std::make_shared<XFreeTypeLibrary>(), name, path, 0, false,
                       std::make_shared<XFontLocks>());
    return font;
}

// Horizontal advance of the glyph for `c`, in ems.
inline double EmAdvance(XFont &font, char32_t c) {
    FT_Face face = font.Face();
    FT_Fixed units = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE, &units);
    return static_cast<double>(units) / face->units_per_EM;
}

// A run of `font` at `size` (user units) with an upright text matrix; the font is borrowed.
inline std::unique_ptr<XText> MakeRun(XFont *font, double size, bool sideways = false) {
    return std::make_unique<XText>(font, XMatrix(size, 0, 0, size, 0, 0), XMatrix(), size, sideways);
}

// Appends the glyphs of `text` from (x, y) along the x axis with the font's advances (or down the y axis
// for a sideways run); returns where the pen stops.
inline double AddWord(XText &run, std::u32string_view text, double x, double y) {
    for (const char32_t c : text) {
        const auto glyph = static_cast<int32_t>(FT_Get_Char_Index(run.m_Font->Face(), c));
        run.AddGlyph(glyph, static_cast<int32_t>(c), x, y);
        const double step = EmAdvance(*run.m_Font, c) * run.m_FontSize;
        if (run.m_Sideways)
            y += step;
        else
            x += step;
    }
    return run.m_Sideways ? y : x;
}

// Marks the run right-to-left and appends the glyphs of `text` leftwards from (x, y), each glyph drawn to the
// left of the pen with the font's advances; returns where the pen stops.
inline double AddRightToLeftWord(XText &run, std::u32string_view text, double x, double y) {
    run.m_RightToLeft = 1;
    for (const char32_t c : text) {
        x -= EmAdvance(*run.m_Font, c) * run.m_FontSize;
        run.AddGlyph(static_cast<int32_t>(FT_Get_Char_Index(run.m_Font->Face(), c)), static_cast<int32_t>(c),
                     x, y);
    }
    return x;
}

// A span of `style` whose characters are `text`, each `width` wide from `x`, between `top` and `bottom`.
inline XTextSpan MakeSpan(XTextStyle *style, std::u32string_view text, double x, double width = 10,
                          double top = 0, double bottom = 10) {
    XTextSpan span(style);
    for (const char32_t c : text) {
        span.AppendChar(static_cast<int32_t>(c), XRect{x, top, x + width, bottom});
        x += width;
    }
    return span;
}

// A page of one block per line; each line holds the spans given.
inline void AddLine(XTextPage &page, std::initializer_list<XTextSpan> spans) {
    XTextLine line;
    for (const XTextSpan &span : spans) {
        XTextSpan copy = span;
        line.AppendSpan(std::move(copy));
    }
    page.AppendLine(std::move(line));
}

inline std::string BufferBytes(XBuffer *buffer) {
    if (!buffer)
        return {};
    uint8_t *data = nullptr;
    const int64_t length = buffer->GetData(&data);
    return std::string(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
}

// Keeps every byte written; after `limit` bytes it refuses further writes.
class MemoryOutputStream final : public XOutputStream {
public:
    explicit MemoryOutputStream(std::size_t limit = std::string::npos) : m_Limit(limit) {}

    int Close() override { return 0; }
    int VPrintf(const char *format, va_list args) override {
        char text[1024];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        return n < 0 || Write(text, n) < 0 ? -1 : n;
    }
    int64_t Write(const void *bytes, int64_t length) override {
        if (m_Bytes.size() + static_cast<std::size_t>(length) > m_Limit)
            return -1;
        m_Bytes.append(static_cast<const char *>(bytes), static_cast<std::size_t>(length));
        return length;
    }
    int64_t WriteBuffer(XBuffer *buffer) override {
        const std::string bytes = BufferBytes(buffer);
        return Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }

    const std::string &Bytes() const { return m_Bytes; }

private:
    std::size_t m_Limit;
    std::string m_Bytes;
};

// The units of `text` as little-endian bytes.
inline std::string LittleEndian(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}
