/*
 * Bounded C-string copying and part-name resolution. ResolveXPSPartName takes the reference alone
 * or joins it to the base. CleanURIPath then uses SkipURIScheme and SkipURIAuthority to find where
 * the path begins, and the first '?' or '#' to find where it ends, and rewrites only the segments
 * between. CopyText bounds the result to the caller's buffer. Character tests are ASCII only.
 */
#include "package/XPSPackageInternal.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool IsASCIILetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsASCIIDigit(char c) {
    return c >= '0' && c <= '9';
}

bool StartsWithTwoSlashes(const char *text) {
    return text[0] == '/' && text[1] == '/';
}

} // namespace

size_t CopyText(char *destination, const char *source, size_t size) {
    const size_t length = std::strlen(source);
    if (size == 0)
        return length;
    // When the text does not fit, size - 1 bytes are kept: "abcdef" into 4 bytes writes "abc" and
    // a NUL and returns 6, and 6 >= 4 tells the caller the copy was cut.
    const size_t n = length < size ? length : size - 1;
    std::memcpy(destination, source, n);
    destination[n] = 0;
    return length;
}

size_t AppendText(char *destination, const char *source, size_t size) {
    // strnlen keeps the scan inside the buffer; with no NUL in it nothing is written and the full
    // length is still reported.
    const size_t used = strnlen(destination, size);
    if (used == size)
        return size + std::strlen(source);
    return used + CopyText(destination + used, source, size - used);
}

const char *SkipURIScheme(const char *text) {
    if (!IsASCIILetter(text[0]))
        return text;
    const char *p = text + 1;
    // The scan stops at the first byte that cannot be in a scheme, so "a/b:c" has no scheme while
    // "C:x" has the one-letter scheme "C".
    while (IsASCIILetter(*p) || IsASCIIDigit(*p) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    return *p == ':' ? p + 1 : text;
}

const char *SkipURIAuthority(const char *text) {
    if (!StartsWithTwoSlashes(text))
        return text;
    const char *p = text + 2;
    // "//host/a?q" gives "/a?q"; a '#' does not end the authority.
    while (*p != 0 && *p != '/' && *p != '?')
        ++p;
    return p;
}

bool IsAbsoluteURI(const char *text) {
    const char *afterScheme = SkipURIScheme(text);
    return afterScheme != text || StartsWithTwoSlashes(afterScheme);
}

void CleanURIPath(std::string &text) {
    const char *start = text.c_str();
    const char *afterScheme = SkipURIScheme(start);
    const size_t pathBegin = static_cast<size_t>(SkipURIAuthority(afterScheme) - start);
    size_t pathEnd = text.find_first_of("?#", pathBegin);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();

    const std::string_view path(text.data() + pathBegin, pathEnd - pathBegin);
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> segments;
    // The <= runs the body once more at the end, so the text after the last '/' becomes a segment;
    // at then passes the size and the loop ends.
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view segment = path.substr(at, slash - at);
        at = slash + 1;
        if (segment.empty() || segment == ".")
            continue;
        // "/a/../../b" leaves "/b", with the second ".." dropped at the root; the relative
        // "../a/.." leaves "..".
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
            continue;
        }
        segments.push_back(segment);
    }

    std::string cleaned(text, 0, pathBegin);
    if (absolute)
        cleaned += '/';
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            cleaned += '/';
        cleaned += segments[i];
    }
    cleaned.append(text, pathEnd, std::string::npos);
    // Only a text with no prefix, no path segments and no suffix, such as "a/..", ends up empty.
    if (cleaned.empty())
        cleaned = ".";
    text = std::move(cleaned);
}

bool ResolveXPSPartName(char *destination, const char *base, const char *reference, size_t size) {
    if (base == nullptr)
        base = "";
    if (reference == nullptr)
        reference = "";
    std::string name;
    if (IsAbsoluteURI(reference) || reference[0] == '/') {
        name = reference;
    } else {
        // Part names are absolute: a base without scheme or authority is taken from the package root,
        // so no ".." of the reference can climb above it.
        if (!IsAbsoluteURI(base) && base[0] != '/')
            name = "/";
        // "/Documents/1/Pages/" with "../Resources/f.ttf" joins to
        // "/Documents/1/Pages/../Resources/f.ttf", which is cleaned to
        // "/Documents/1/Resources/f.ttf".
        name += base;
        if (name.empty() || name.back() != '/')
            name += '/';
        name += reference;
    }
    CleanURIPath(name);
    // True only when the length is below size, which leaves room for the NUL.
    return CopyText(destination, name.c_str(), size) < size;
}
