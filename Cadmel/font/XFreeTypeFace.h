// One open FreeType face together with what it depends on: its library, the font bytes it reads from and
// the document's lock record. Faces are opened and closed under the face lock, because FreeType does not
// allow faces of one library to be made or finished at the same time.
#pragma once

#include "font/XFontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>

class XFontLocks;
class XFreeTypeLibrary;

class XFreeTypeFace {
public:
    // Null when FreeType refuses the bytes or the face index.
    static std::unique_ptr<XFreeTypeFace> OpenMemory(std::shared_ptr<XFreeTypeLibrary> library,
                                                     XFontData data, std::int32_t faceIndex,
                                                     std::shared_ptr<XFontLocks> locks);
    // Null when FreeType refuses the file or the face index.
    static std::unique_ptr<XFreeTypeFace> OpenFile(std::shared_ptr<XFreeTypeLibrary> library,
                                                   const char *path, std::int32_t faceIndex,
                                                   std::shared_ptr<XFontLocks> locks);

    ~XFreeTypeFace();
    XFreeTypeFace(const XFreeTypeFace &) = delete;
    XFreeTypeFace &operator=(const XFreeTypeFace &) = delete;

    FT_Face Get() const { return m_Face; }
    const std::shared_ptr<XFreeTypeLibrary> &Library() const { return m_Library; }
    // Empty for a face opened from a file.
    const XFontData &Data() const { return m_Data; }

private:
    XFreeTypeFace(std::shared_ptr<XFreeTypeLibrary> library, XFontData data,
                  std::shared_ptr<XFontLocks> locks);

    std::shared_ptr<XFreeTypeLibrary> m_Library;
    XFontData m_Data;
    std::shared_ptr<XFontLocks> m_Locks;
    FT_Face m_Face = nullptr;
};
