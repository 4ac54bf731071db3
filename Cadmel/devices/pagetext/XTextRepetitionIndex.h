// Where the characters of one line lie, by value and by cell of a grid, so that the search for a character
// drawn again over an earlier one looks only at the characters near it.
#pragma once

#include "pagetext/XTextLine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class XTextRepetitionIndex {
public:
    // Indexes the line as it is; the line may not change while the index is used.
    explicit XTextRepetitionIndex(const XTextLine &line);

    // The first character after position `i` of span `s`, in line order, that repeats it as IsDuplicateAt
    // with `first` set finds it: its span and position. False when there is none.
    bool FindRepetition(const XTextLine &line, std::size_t s, int32_t i, std::size_t &span,
                        int32_t &index) const;

private:
    struct CellEntry {
        int64_t x;
        int64_t y;
        int32_t value;
        int32_t position; // in the line, counting the characters of the spans as they were indexed
        auto operator<=>(const CellEntry &) const = default;
    };
    struct ValueEntry {
        int32_t value;
        int32_t position;
        auto operator<=>(const ValueEntry &) const = default;
    };

    double m_CellSize = 1;
    std::vector<int64_t> m_SpanStart; // position of each span's first character
    std::vector<int32_t> m_SpanOf;    // span of each position
    std::vector<CellEntry> m_Cells;   // characters with ordinary boxes, once for each cell they touch
    std::vector<ValueEntry> m_Wild;   // characters whose boxes may meet any other
    std::vector<ValueEntry> m_Values; // every character
};
