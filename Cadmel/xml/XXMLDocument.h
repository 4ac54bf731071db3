// The root of a parsed XML part: a forward, non-validating reader of UTF-8 or UTF-16 markup into an element
// tree whose document element is the root's first child. Kept by value on the caller's stack.
#pragma once

#include "XXMLElement.h"

#include <cstddef>
#include <cstdint>

// Thrown for markup that is not well-formed.
inline constexpr int kXMLSyntaxError = -111;

class XXMLDocument final : public XXMLElement {
public:
    XXMLDocument();
    ~XXMLDocument();

    // Parses `length` bytes into the tree under the root; a NUL byte ends the text early. Text that starts
    // with a UTF-16 byte-order mark is converted to UTF-8 first. Throws kXMLSyntaxError on a syntax error;
    // what was built until then stays in the tree.
    void Parse(const char *bytes, size_t length);

    XXMLElement *cursor;       // receives the next child, attribute or text while parsing
    uint32_t ownsChildren = 1; // 0: the caller has taken the children and frees them itself
};
