#include "pdf/XPDFText.h"

#include "text/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Decodes the UTF-8 sequence at `i`; returns the code point and advances `i`, or -1 when malformed.
int32_t DecodeUTF8(std::string_view text, size_t &i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int count;
    int32_t cp;
    int32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        count = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        count = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        count = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    if (text.size() - i <= static_cast<size_t>(count))
        return -1;
    for (int k = 1; k <= count; ++k) {
        uint8_t b = byte(i + static_cast<size_t>(k));
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i += static_cast<size_t>(count) + 1;
    return cp;
}

void AppendHex4(std::string &out, uint32_t unit) {
    static constexpr char lower[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += lower[(unit >> shift) & 0xF];
}

void AppendEscapedByte(std::string &out, char prefix, uint8_t byte) {
    out += prefix;
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

} // namespace

bool IsValidUTF8(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (DecodeUTF8(text, i) < 0)
            return false;
    return true;
}

std::string PDFUTF16HexString(std::string_view utf8) {
    std::string out = "<feff";
    if (IsValidUTF8(utf8)) {
        for (size_t i = 0; i < utf8.size();) {
            auto cp = static_cast<uint32_t>(DecodeUTF8(utf8, i));
            if (cp >= 0x10000) {
                cp -= 0x10000;
                AppendHex4(out, 0xD800 + (cp >> 10));
                AppendHex4(out, 0xDC00 + (cp & 0x3FF));
            } else {
                AppendHex4(out, cp);
            }
        }
    }
    out += '>';
    return out;
}

std::string PDFStringContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<uint8_t>(ch);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    return out;
}

std::string PDFLiteralString(std::string_view text) {
    return "(" + PDFStringContent(text) + ")";
}

std::string PDFURIText(std::string_view uri) {
    std::string out;
    for (char ch : ToWellFormedUTF8(uri)) {
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x80)
            out += ch;
        else
            AppendEscapedByte(out, '%', c);
    }
    return out;
}

std::string PDFDestinationName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        auto c = static_cast<uint8_t>(ch);
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        if (kept)
            out += ch;
        else
            AppendEscapedByte(out, '*', c);
    }
    return out;
}

std::string PDFNumber(double value) {
    if (!std::isfinite(value))
        value = 0;
    value = std::clamp(value, -32767.0, 32767.0);
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // Trailing zeros and a bare point add nothing.
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.')
        text.remove_suffix(1);
    if (text == "-0")
        text = "0";
    return std::string(text);
}

std::string FormatPDFUTCDate(std::time_t time) {
    std::tm parts{};
    if (!gmtime_r(&time, &parts))
        parts = std::tm{};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return buffer;
}
