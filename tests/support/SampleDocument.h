// The sample document the viewer opens when it is started without a file: a few pages of text in an
// embedded, obfuscated DejaVu Sans, an image, a gradient, an outline and links, all made in code.
#pragma once

#include <filesystem>

// Letter pages (816 x 1056 XPS units); throws std::runtime_error when the font cannot be read or the
// file cannot be written.
void WriteSampleDocument(const std::filesystem::path &path, int pageCount = 4);
