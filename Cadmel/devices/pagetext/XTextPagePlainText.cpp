/*
 * Produces the page's plain text. ExportPlainText first counts characters to reserve room, then
 * filters them into code points with CR LF after each block. It then measures the encoded length,
 * and finally allocates a buffer of exactly that size and encodes the code points again into it.
 * WriteByteOrderMark writes the matching byte-order mark, and PrintPlainText writes every
 * character unfiltered.
 */
#include "output/XOutputStream.h"
#include "pagetext/XTextFormat.h"
#include "pagetext/XTextPage.h"
#include "ByteOrder.h"
#include "text/UTF8.h"

#include <new>
#include <stdexcept>

namespace {

// White space as the C library's isspace sees it.
bool IsWhiteSpace(int32_t c) {
    // Tab, line feed, vertical tab, form feed and carriage return, plus space.
    return c == 32 || (c >= 9 && c <= 13);
}

bool IsScalarValue(int32_t c) {
    return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// Bytes of one character in the chosen encoding; a value that is no Unicode character is written as a space.
int EncodeChar(int32_t c, bool utf16, uint8_t out[4]) {
    // Surrogates, negative values and values past U+10FFFF are written as spaces.
    if (!IsScalarValue(c))
        c = 32;
    if (!utf16)
        return RuneToUTF8(reinterpret_cast<char *>(out), c);
    if (c < 0x10000) {
        StoreLittleEndian16(out, static_cast<uint16_t>(c));
        return 2;
    }
    // A surrogate pair: U+1F600 gives v = 0xF600, high 0xD83D and low 0xDE00.
    const int32_t v = c - 0x10000;
    const int32_t high = 0xD800 + (v >> 10);
    const int32_t low = 0xDC00 + (v & 0x3FF);
    // The inner call's result is where the low unit is stored, right after the high one.
    StoreLittleEndian16(StoreLittleEndian16(out, static_cast<uint16_t>(high)), static_cast<uint16_t>(low));
    return 4;
}

constexpr uint8_t kUTF8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUTF16ByteOrderMark[] = {0xFF, 0xFE};

} // namespace

XBufferPtr XTextPage::ExportPlainText(bool utf16) const {
    // An upper bound: every character plus CR LF per block, and one more.
    uint64_t capacity = 1;
    for (const XTextBlock &block : blocks) {
        capacity += 2;
        for (const XTextLine &line : block.lines)
            for (const XTextSpan &span : line.spans)
                capacity += span.chars.size();
    }
    std::vector<int32_t> text;
    // A failed reservation returns null instead of throwing.
    try {
        text.reserve(capacity);
    } catch (const std::bad_alloc &) {
        return nullptr;
    } catch (const std::length_error &) {
        return nullptr;
    }

    for (const XTextBlock &block : blocks) {
        const std::size_t start = text.size();
        for (const XTextLine &line : block.lines)
            for (const XTextSpan &span : line.spans)
                for (const XTextChar &ch : span.chars) {
                    const int32_t c = ch.unicode;
                    // Characters up to 32, except tab, are dropped when they are not white space,
                    // or when the last kept character is white space. That check reaches across
                    // blocks, so "a  b" keeps one space, and a block's leading space after an
                    // earlier block's CR LF is dropped.
                    if (c <= 32 && c != 9 &&
                        (!IsWhiteSpace(c) || (!text.empty() && IsWhiteSpace(text.back()))))
                        continue;
                    // Characters in the private use area are dropped.
                    if (c >= 0xE000 && c <= 0xF8FF)
                        continue;
                    text.push_back(c);
                }
        const std::size_t written = text.size() - start;
        // A block that kept only a space is removed with it; a block that kept nothing adds
        // nothing.
        if (written == 1 && text.back() == 32) {
            text.pop_back();
        } else if (written > 0) {
            text.push_back(13);
            text.push_back(10);
        }
    }

    uint64_t length = 0;
    uint8_t bytes[4];
    for (const int32_t c : text)
        length += static_cast<uint64_t>(EncodeChar(c, utf16, bytes));
    // An empty result returns null rather than an empty buffer.
    if (length == 0)
        return nullptr;
    // Encoding the same code points again yields exactly `length` bytes.
    XBufferPtr buffer(new XBuffer(length));
    for (const int32_t c : text)
        buffer->AppendBytes(bytes, static_cast<uint64_t>(EncodeChar(c, utf16, bytes)));
    return buffer;
}

bool XTextPage::WriteByteOrderMark(XOutputStream &stream, bool utf16) {
    // Three bytes for UTF-8, two for UTF-16 little-endian.
    const int64_t length = utf16 ? sizeof kUTF16ByteOrderMark : sizeof kUTF8ByteOrderMark;
    return stream.Write(utf16 ? kUTF16ByteOrderMark : kUTF8ByteOrderMark, length) == length;
}

bool XTextPage::PrintPlainText(XOutputStream &stream) const {
    for (const XTextBlock &block : blocks) {
        std::string text;
        for (const XTextLine &line : block.lines)
            for (const XTextSpan &span : line.spans)
                for (const XTextChar &ch : span.chars) {
                    char bytes[4];
                    // RuneToUTF8 returns how many of the four bytes it wrote.
                    text.append(bytes, static_cast<std::size_t>(RuneToUTF8(bytes, ch.unicode)));
                }
        // Blocks end with a bare line feed here, unlike the CR LF of ExportPlainText.
        text += '\n';
        if (!XTextWrite(stream, text))
            return false;
    }
    return true;
}
