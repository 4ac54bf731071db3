// Property lists (XML or binary) parsed by libplist only after a scan of their structure has kept their size,
// nesting depth and node count within bounds: libplist's parser and its free recurse once per level.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <memory>
#include <type_traits>

// Containers inside containers, counting the root as 1.
constexpr int kXPropertyListMaximumDepth = 64;
constexpr size_t kXPropertyListMaximumBytes = 64 * 1024 * 1024;
// Nodes once every reference of a binary list is expanded, as libplist builds them.
constexpr size_t kXPropertyListMaximumNodes = 1'000'000;

struct XPlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using XPlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, XPlistFree>;

// True when the bytes are a binary list, or XML, whose structure stays within the bounds above. A list
// that is neither, whose structure cannot be followed (an unclosed comment or tag, a reference out of range
// or in a cycle), or that holds a NUL character in a string (libplist asserts on it), is out of bounds.
bool XPropertyListWithinBounds(const char *bytes, size_t size);

// The parsed root; null when the bytes are out of bounds or libplist does not read them.
XPlistPtr XParsePropertyList(const char *bytes, size_t size);
