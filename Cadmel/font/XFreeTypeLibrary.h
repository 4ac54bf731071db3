// The FreeType library that the fonts of one document open their faces with. Shared ownership: the
// document and every open face hold it in a std::shared_ptr, and FreeType is finished when the last of
// them lets go.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

// Thrown when FreeType cannot be started.
inline constexpr int kFontLibraryFailed = -124;

class XFreeTypeLibrary {
public:
    // Starts FreeType; throws kFontLibraryFailed when it cannot be started.
    XFreeTypeLibrary();
    ~XFreeTypeLibrary();
    XFreeTypeLibrary(const XFreeTypeLibrary &) = delete;
    XFreeTypeLibrary &operator=(const XFreeTypeLibrary &) = delete;

    FT_Library Get() const { return m_Library; }

private:
    FT_Library m_Library = nullptr;
};
