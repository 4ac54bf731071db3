#include "pagetext/XTextCharMatching.h"
#include "pagetext/XTextPage.h"
#include "pagetext/XTextRepetitionIndex.h"
#include "pagetext/XTextStyle.h"

#include <algorithm>
#include <vector>

namespace {

bool IsRightToLeft(int32_t c) {
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
           (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Accents merged into the letter after them (also across a space), and right-to-left text that was drawn
// left to right put back into reading order.
void ComposeAndReorder(XTextSpan &span) {
    std::vector<XTextChar> &chars = span.chars;
    std::size_t i = 0;
    while (i < chars.size()) {
        if (IsSpacingAccent(chars[i].unicode) && i + 1 < chars.size()) {
            int32_t composed = 0;
            if (chars[i + 1].unicode == 32 && i + 2 < chars.size()) {
                composed = ComposeAccent(chars[i], chars[i + 2]);
                if (composed != 0) {
                    chars.erase(chars.begin() + i, chars.begin() + i + 2);
                    chars[i].unicode = composed;
                }
            }
            if (composed == 0) {
                composed = ComposeAccent(chars[i], chars[i + 1]);
                if (composed != 0) {
                    chars.erase(chars.begin() + i);
                    chars[i].unicode = composed;
                }
            }
            ++i;
        } else if (IsRightToLeft(chars[i].unicode)) {
            std::size_t end = i + 1;
            while (end < chars.size() && chars[end].box.x1 >= chars[end - 1].box.x1)
                ++end;
            std::reverse(chars.begin() + i, chars.begin() + end);
            i = end;
        } else {
            ++i;
        }
    }
}

bool IsDigits(const XTextSpan &span) {
    return std::all_of(span.chars.begin(), span.chars.end(),
                       [](const XTextChar &c) { return c.unicode >= '0' && c.unicode <= '9'; });
}

// A number in a smaller style that starts the line, raised above the word after it, gets a space after it.
void SeparateLeadingSuperscript(XTextLine &line) {
    if (line.spans.size() < 2)
        return;
    XTextSpan &number = line.spans[0];
    const XTextSpan &word = line.spans[1];
    if (!number.style || !word.style || number.style == word.style ||
        word.style->size <= number.style->size || number.chars.empty() || !IsDigits(number) ||
        word.chars.empty() || word.chars.front().unicode == 32)
        return;
    const XRect last = number.chars.back().box;
    const XRect next = word.chars.front().box;
    if (last.x2 <= next.x1 && last.y2 < next.y1 && next.y2 - last.y1 > 3 * (last.y1 - next.y1))
        number.AppendChar(32, XRect{last.x2, last.y1, next.x1, next.y2});
}

// Characters drawn again over themselves (fake bold, shadows): the earlier copy goes. The characters that go
// are marked while the span is examined and taken out together afterwards, so the positions the search
// works with stay those of the line as indexed.
void RemoveRepetitions(XTextLine &line) {
    const XTextRepetitionIndex repetitions(line);
    std::vector<char> removed;
    for (std::size_t s = 0; s < line.spans.size(); ++s) {
        XTextSpan &span = line.spans[s];
        if (span.style && span.style->size < 5)
            continue;
        removed.assign(span.chars.size(), 0);
        int32_t i = 0;
        while (i < span.Count()) {
            std::size_t matchSpan = 0;
            int32_t matchIndex = 0;
            if (span.chars[i].unicode == 32 ||
                !repetitions.FindRepetition(line, s, i, matchSpan, matchIndex)) {
                ++i;
                continue;
            }
            // The repeated character goes, with those after it that repeat the characters after the match,
            // and a space after them.
            const XTextSpan &other = line.spans[matchSpan];
            removed[std::size_t(i++)] = 1;
            for (int32_t next = matchIndex + 1; IsDuplicateAt(span, i, other, next, false); ++next)
                removed[std::size_t(i++)] = 1;
            if (i < span.Count() && span.chars[i].unicode == 32)
                removed[std::size_t(i++)] = 1;
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < span.chars.size(); ++k)
            if (!removed[k])
                span.chars[kept++] = span.chars[k];
        span.chars.resize(kept);
    }
}

} // namespace

void XTextPage::PostProcess() {
    for (XTextBlock &block : blocks) {
        for (XTextLine &line : block.lines) {
            for (XTextSpan &span : line.spans)
                ComposeAndReorder(span);
            SeparateLeadingSuperscript(line);
        }
        for (XTextLine &line : block.lines)
            RemoveRepetitions(line);
    }
}
