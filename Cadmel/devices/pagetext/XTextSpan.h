// A run of extracted characters in one style, with the union of their boxes.
#pragma once

#include "pagetext/XTextChar.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct XTextStyle;

struct XTextSpan {
    // Room made at the first append.
    static constexpr std::size_t kFirstCapacity = 64;

    XTextSpan() = default;
    explicit XTextSpan(XTextStyle *style) : style(style) {}

    // Adds a character and grows the box over it; throws kBufferCannotGrow when the characters cannot grow.
    void AppendChar(int32_t unicode, const XRect &charBox);
    int32_t Count() const { return static_cast<int32_t>(chars.size()); }

    XRect box;
    std::vector<XTextChar> chars;
    // Not owned.
    XTextStyle *style = nullptr;
};
