// A line of extracted text: its spans in drawing order. Its box stays empty; each line becomes a block
// of its own.
#pragma once

#include "pagetext/XTextSpan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct XTextLine {
    // Room made at the first append.
    static constexpr std::size_t kFirstCapacity = 8;

    // Takes the span's characters over; an empty span is left alone. Throws kBufferCannotGrow when the spans
    // cannot grow.
    void AppendSpan(XTextSpan &&span);
    int32_t Count() const { return static_cast<int32_t>(spans.size()); }

    XRect box;
    std::vector<XTextSpan> spans;
};
