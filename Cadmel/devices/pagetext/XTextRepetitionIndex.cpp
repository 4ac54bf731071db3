#include "pagetext/XTextRepetitionIndex.h"

#include "pagetext/XTextCharMatching.h"

#include <algorithm>
#include <cmath>

namespace {

// A box touching more cells than this is looked at by every search for its value.
constexpr int64_t kMaxCellsPerBox = 16;
// Cell coordinates stay well inside the 64-bit range.
constexpr double kMaxCell = 1e15;

struct CellRange {
    int64_t x1, y1, x2, y2;
};

// The cells a box touches; false for a box that only a wild entry can stand for: one that is not finite, is
// inverted (the infinite sentinel among them) or touches too many cells. Two ordinary boxes that share any
// area share a cell.
bool CellsOf(const XRect &box, double cellSize, CellRange &cells) {
    if (!box.IsFinite() || box.x1 > box.x2 || box.y1 > box.y2)
        return false;
    const double x1 = std::floor(box.x1 / cellSize), y1 = std::floor(box.y1 / cellSize);
    const double x2 = std::floor(box.x2 / cellSize), y2 = std::floor(box.y2 / cellSize);
    if (std::max({std::abs(x1), std::abs(y1), std::abs(x2), std::abs(y2)}) > kMaxCell ||
        (x2 - x1 + 1) * (y2 - y1 + 1) > double(kMaxCellsPerBox))
        return false;
    cells = {int64_t(x1), int64_t(y1), int64_t(x2), int64_t(y2)};
    return true;
}

// Twice the median of the larger side of the ordinary boxes; 1 when there are none.
double ChooseCellSize(const XTextLine &line) {
    std::vector<double> sides;
    for (const XTextSpan &span : line.spans)
        for (const XTextChar &c : span.chars) {
            const double side = std::max(c.box.Width(), c.box.Height());
            if (c.box.IsFinite() && std::isfinite(side) && side > 0)
                sides.push_back(side);
        }
    if (sides.empty())
        return 1;
    auto middle = sides.begin() + std::ptrdiff_t(sides.size() / 2);
    std::nth_element(sides.begin(), middle, sides.end());
    return 2 * *middle;
}

// One sorted run of entries of a value, read in order; `offset` is the distance from an entry's character
// back to the candidate it stands for.
struct Cursor {
    const void *entries;
    int32_t (*positionOf)(const void *entries, std::size_t at);
    std::size_t at;
    std::size_t end;
    int32_t offset;

    int32_t Position() const { return positionOf(entries, at); }
};

template <typename Entry> int32_t PositionOf(const void *entries, std::size_t at) {
    return static_cast<const Entry *>(entries)[at].position;
}

template <typename Entry>
void AddCursor(std::vector<Cursor> &cursors, const std::vector<Entry> &entries, const Entry &first,
               const Entry &last, int32_t offset) {
    const auto begin = std::lower_bound(entries.begin(), entries.end(), first);
    const auto end = std::upper_bound(begin, entries.end(), last);
    if (begin != end)
        cursors.push_back({entries.data(), PositionOf<Entry>, std::size_t(begin - entries.begin()),
                           std::size_t(end - entries.begin()), offset});
}

} // namespace

XTextRepetitionIndex::XTextRepetitionIndex(const XTextLine &line) : m_CellSize(ChooseCellSize(line)) {
    int64_t position = 0;
    for (std::size_t s = 0; s < line.spans.size(); ++s) {
        m_SpanStart.push_back(position);
        for (const XTextChar &c : line.spans[s].chars) {
            const int32_t at = int32_t(position++);
            m_SpanOf.push_back(int32_t(s));
            m_Values.push_back({c.unicode, at});
            CellRange cells{};
            if (!CellsOf(c.box, m_CellSize, cells)) {
                m_Wild.push_back({c.unicode, at});
                continue;
            }
            for (int64_t y = cells.y1; y <= cells.y2; ++y)
                for (int64_t x = cells.x1; x <= cells.x2; ++x)
                    m_Cells.push_back({x, y, c.unicode, at});
        }
    }
    std::sort(m_Cells.begin(), m_Cells.end());
    std::sort(m_Wild.begin(), m_Wild.end());
    std::sort(m_Values.begin(), m_Values.end());
}

bool XTextRepetitionIndex::FindRepetition(const XTextLine &line, std::size_t s, int32_t i, std::size_t &span,
                                          int32_t &index) const {
    const XTextSpan &current = line.spans[s];
    const int64_t here = m_SpanStart[s] + i;
    // A repetition shares area with the character or with one of the two after it (IsDuplicateAt): the
    // candidates are the characters of the same value in their cells, each moved back by the distance.
    std::vector<Cursor> cursors;
    for (int32_t k = 0; k < 3 && i + k < current.Count(); ++k) {
        const XTextChar &c = current.chars[std::size_t(i + k)];
        // Only positions past here + k stand for candidates past here.
        const int32_t from = int32_t(std::min<int64_t>(here + k + 1, INT32_MAX));
        CellRange cells{};
        if (!CellsOf(c.box, m_CellSize, cells)) {
            AddCursor(cursors, m_Values, {c.unicode, from}, {c.unicode, INT32_MAX}, k);
            continue;
        }
        AddCursor(cursors, m_Wild, {c.unicode, from}, {c.unicode, INT32_MAX}, k);
        for (int64_t y = cells.y1; y <= cells.y2; ++y)
            for (int64_t x = cells.x1; x <= cells.x2; ++x)
                AddCursor(cursors, m_Cells, {x, y, c.unicode, from}, {x, y, c.unicode, INT32_MAX}, k);
    }
    // The candidates in line order, each tried once.
    int64_t tried = -1;
    for (;;) {
        Cursor *next = nullptr;
        for (Cursor &cursor : cursors)
            if (cursor.at != cursor.end &&
                (!next || cursor.Position() - cursor.offset < next->Position() - next->offset))
                next = &cursor;
        if (!next)
            return false;
        const int32_t entry = next->Position();
        ++next->at;
        const int32_t r = m_SpanOf[std::size_t(entry)];
        const int64_t j = entry - m_SpanStart[std::size_t(r)] - next->offset;
        const int64_t candidate = int64_t(entry) - next->offset;
        if (j < 0 || candidate == tried)
            continue;
        tried = candidate;
        if (IsDuplicateAt(current, i, line.spans[std::size_t(r)], int32_t(j), true)) {
            span = std::size_t(r);
            index = int32_t(j);
            return true;
        }
    }
}
