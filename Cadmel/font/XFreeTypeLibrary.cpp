#include "font/XFreeTypeLibrary.h"

#include "XException.h"

static_assert(FREETYPE_MAJOR > 2 || (FREETYPE_MAJOR == 2 && FREETYPE_MINOR >= 5),
              "FreeType 2.5 or newer is required");

XFreeTypeLibrary::XFreeTypeLibrary() {
    if (FT_Init_FreeType(&m_Library) != 0)
        XThrow(kFontLibraryFailed);
}

XFreeTypeLibrary::~XFreeTypeLibrary() {
    FT_Done_FreeType(m_Library);
}
