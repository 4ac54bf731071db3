// A block of extracted text: lines that belong together, with the union of their boxes.
#pragma once

#include "pagetext/XTextLine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct XTextBlock {
    // Room made at the first append.
    static constexpr std::size_t kFirstCapacity = 16;

    // Takes the line over and grows the box over the line's; throws kBufferCannotGrow when the lines cannot
    // grow.
    void AppendLine(XTextLine &&line);
    int32_t Count() const { return static_cast<int32_t>(lines.size()); }

    XRect box;
    std::vector<XTextLine> lines;
};
