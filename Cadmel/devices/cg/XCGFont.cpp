#include "cg/XCGFont.h"

#include "font/XFreeTypeFace.h"

#include <cairo-ft.h>

namespace {

// The key under which a cairo face keeps the FreeType face it was made from.
const cairo_user_data_key_t kFaceKey{};

// Runs when cairo lets go of the face, after its last scaled font.
extern "C" void ReleaseFace(void *face) {
    delete static_cast<XFreeTypeFace *>(face);
}

} // namespace

std::shared_ptr<XCGFont> XCGFont::Create(std::unique_ptr<XFreeTypeFace> face, bool embeddable) {
    if (!face || !face->Get())
        return nullptr;
    cairo_font_face_t *cairoFace = cairo_ft_font_face_create_for_ft_face(face->Get(), 0);
    if (cairo_font_face_status(cairoFace) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(cairoFace, &kFaceKey, face.get(), ReleaseFace) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(cairoFace);
        return nullptr;
    }
    std::shared_ptr<XCGFont> font(new XCGFont());
    font->m_Face = face.release();
    font->m_CairoFace = cairoFace;
    font->m_Embeddable = embeddable;
    return font;
}

XCGFont::~XCGFont() {
    cairo_font_face_destroy(m_CairoFace);
}

FT_Face XCGFont::Face() const {
    return m_Face->Get();
}
