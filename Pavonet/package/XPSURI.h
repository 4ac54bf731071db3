// Part-name and URI text helpers: bounded copies, scheme and authority detection, dot-segment cleaning
// and the resolution of a reference against the directory of the part that holds it.
#pragma once

#include <cstddef>
#include <string>

// Part names are handled in buffers of this size: at most 1,023 bytes and a NUL.
inline constexpr size_t kXPSPartNameSize = 1024;

// Copies at most size - 1 bytes of source and ends the copy with a NUL (nothing is written when size
// is 0). Returns the length of source, so a result of size or more means the copy was cut.
size_t CopyText(char *destination, const char *source, size_t size);

// Appends source to the text in destination within size bytes the same way; returns the length the
// whole text would have.
size_t AppendText(char *destination, const char *source, size_t size);

// The position after "scheme:" when the text starts with a URI scheme, else the text itself.
const char *SkipURIScheme(const char *text);

// The position of the path when the text starts with "//authority", else the text itself.
const char *SkipURIAuthority(const char *text);

// Whether the text has a scheme or, after any scheme, starts with "//".
bool IsAbsoluteURI(const char *text);

// Removes repeated slashes, "." segments and ".." with the segment before it from the path of a URI,
// leaving any scheme and authority before it and any query or fragment after it unchanged. ".." above
// the root of an absolute path is dropped and kept at the start of a relative one; a trailing slash
// goes (the root stays) and an empty text becomes ".".
void CleanURIPath(std::string &text);

// Resolves a reference against a base directory into destination (size bytes): a reference with a
// scheme, an authority or a leading '/' stands alone, anything else is joined to base with one '/';
// the result is cleaned with CleanURIPath and never percent-decoded. A result of an absolute base can
// not climb above the package root. Returns false, leaving a cut copy, when the result does not fit.
bool ResolveXPSPartName(char *destination, const char *base, const char *reference, size_t size);
