// The text of one page as blocks of lines of styled spans, filled by XTextExtractionContext, then cleaned
// up by PostProcess and written out as plain text, HTML, XML or a wide string with boxes.
#pragma once

#include "stream/XBuffer.h"
#include "pagetext/XTextBlock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class XOutputStream;

// An integer box: origin and size.
struct XTextIntBox {
    int32_t x = 0, y = 0, width = 0, height = 0;

    bool operator==(const XTextIntBox &) const = default;
};

struct XTextPage {
    // Room made at the first append.
    static constexpr std::size_t kFirstCapacity = 16;

    XTextPage() = default;
    explicit XTextPage(const XRect &box) : box(box) {}

    // The block that `line` continues: one whose bottom edge lies between 1.5 sizes above and half a size
    // below the line's top, that overlaps the line horizontally and starts within half its width of the
    // line's start. Otherwise a new empty block at the end. Throws kBufferCannotGrow when the blocks cannot
    // grow.
    XTextBlock &FindBlockForLine(const XTextLine &line);
    // Files a line that has spans into its block.
    void AppendLine(XTextLine &&line);
    int32_t Count() const { return static_cast<int32_t>(blocks.size()); }

    // Merges spacing accents into precomposed letters, reverses right-to-left text drawn left to right,
    // separates a leading superscript number from the word after it and removes characters drawn twice.
    void PostProcess();

    // The page's text as UTF-8, or as UTF-16 little-endian without a byte-order mark. Every block with
    // text ends with CR LF; runs of white space keep their first character, control characters and the
    // private use area U+E000 to U+F8FF are dropped, and a block holding only a space is left out. Null
    // when nothing remains or the working memory cannot be had; throws kBufferCannotGrow when the result
    // cannot be allocated.
    XBufferPtr ExportPlainText(bool utf16) const;
    // Writes the byte-order mark that starts a text file of ExportPlainText results: EF BB BF, or FF FE
    // for UTF-16. False when the stream took fewer bytes.
    static bool WriteByteOrderMark(XOutputStream &stream, bool utf16);

    // Every character as UTF-8 and a line end after each block, with no clean-up. False when the stream
    // refused a write (writing stops there).
    bool PrintPlainText(XOutputStream &stream) const;
    // The page as nested div, p and span elements, with the styles' span classes.
    bool PrintHTML(XOutputStream &stream) const;
    // The page with the boxes of blocks, lines, spans and characters.
    bool PrintXML(XOutputStream &stream) const;

    // The text line by line with `separator` after each line, white space collapsed to single spaces and
    // other control characters as question marks; with `boxes`, one integer box per character of the
    // result (zero for separators).
    std::u32string CopyWideTextWithBoxes(std::u32string_view separator,
                                         std::vector<XTextIntBox> *boxes) const;

    // Splits blocks where the gap between two lines differs by more than 5 % from the usual gap of the
    // style of the lower line's tallest span.
    void SplitParagraphs();

    XRect box;
    std::vector<XTextBlock> blocks;
};
