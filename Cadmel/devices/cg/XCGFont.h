// A font for the drawing context, made from font bytes: a FreeType face over them and the cairo face
// that draws it. Glyphs of a font that must not be embedded are drawn as outlines.
#pragma once

#include <cairo.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

class XFreeTypeFace;

class XCGFont {
public:
    // Null when cairo cannot make a face of `face`. With `embeddable` false the font's programs never
    // reach the output.
    static std::shared_ptr<XCGFont> Create(std::unique_ptr<XFreeTypeFace> face, bool embeddable);
    ~XCGFont();
    XCGFont(const XCGFont &) = delete;
    XCGFont &operator=(const XCGFont &) = delete;

    FT_Face Face() const;
    cairo_font_face_t *CairoFace() const { return m_CairoFace; }
    bool Embeddable() const { return m_Embeddable; }

private:
    XCGFont() = default;

    // Shared with the cairo face, which may outlive this object inside cairo's caches.
    XFreeTypeFace *m_Face = nullptr;
    cairo_font_face_t *m_CairoFace = nullptr;
    bool m_Embeddable = true;
};
