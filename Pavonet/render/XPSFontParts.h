// Fonts of Glyphs elements read from package parts: the cache key, the document's font cache, the
// de-obfuscation of ".odttf" parts, and the face of a collection named by a "#n" fragment.
#pragma once

#include "font/XFont.h"

#include <string>
#include <string_view>

struct XPSPart;
struct XPSRenderContext;

// Thrown by DeobfuscateXPSFont for a part too short to hold the obfuscated bytes, and for a face that
// cannot be made.
inline constexpr int kXPSCodeBadFont = -135;

// Bytes at the start of an obfuscated font that are XORed with the key, and the hexadecimal digits of
// the part name that make the key.
inline constexpr int64_t kXPSObfuscatedLength = 32;
inline constexpr int kXPSObfuscationKeyDigits = 32;

// Resolved font names, fragment included, longer than this name no font.
inline constexpr size_t kXPSMaxFontNameLength = 1023;
// Largest face index of a collection; larger values would select variation instances.
inline constexpr int32_t kXPSMaxFaceIndex = 0xFFFF;

// The font for a Glyphs element: "FontUri" resolved against `baseUri`, with the face index after its last
// '#', and the style simulations of "StyleSimulations" (may be null). Taken from the document's cache
// when the key is there, else read from its part, made and added to the cache. Null, with the cache
// unchanged, when the name is too long, the part cannot be read or the face cannot be made.
XFontPtr GetXPSGlyphsFont(XPSRenderContext &context, std::string_view baseUri, const char *fontUri,
                          const char *styleSimulations);

// Undoes the obfuscation of a font part: the last component of its name gives the key, byte j from its
// hexadecimal digits 2j and 2j + 1, and font bytes k and 16 + k (k = 0..15) are XORed with key byte
// 15 - k. A name with fewer than 32 digits leaves the bytes alone; a part shorter than 32 bytes with
// such a name throws kXPSCodeBadFont.
void DeobfuscateXPSFont(XPSPart &part);

// Puts the font at the head of the document's cache under `key`; the cache holds its own reference.
void AddXPSFontToCache(XPSRenderContext &context, const std::string &key, XFont &font);
