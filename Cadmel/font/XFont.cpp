#include "font/XFont.h"

#include "XAssert.h"
#include "XException.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeFace.h"
#include "font/XFreeTypeLibrary.h"
#include "font/XGlyphCache.h"
#include "font/XGlyphTransform.h"
#include "font/XSfntValidation.h"
#include "font/XTextFont.h"

#include FT_OUTLINE_H

#include <cmath>
#include <utility>

namespace {

// At this size a glyph's advance reads in thousandths of an em.
constexpr FT_F26Dot6 kWidthCharSize = 1000;

constexpr FT_Int32 kWidthLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM;

// Simulated italic shear and bold widening (as a fraction of the matrix scale) for glyph bounds.
constexpr float kBoundsItalicShear = 0.3f;
constexpr float kBoundsBoldWidth = 0.02f;

const XRect kBBoxNotComputed{1, 1, -1, -1};

} // namespace

XFont::XFont() = default;

XFont::~XFont() {
    if (m_GlyphCache != nullptr)
        m_GlyphCache->Release();
}

void XFont::Retain() {
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void XFont::Release() {
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void XFont::Init(const char *name, bool wantGlyphBBoxes, std::int64_t glyphCount,
                 std::shared_ptr<XFontLocks> locks) {
    XASSERT(locks != nullptr);
    std::string newName = name != nullptr ? std::string(name).substr(0, kMaxNameLength) : "(null)";
    std::vector<XRect> glyphBBoxes;
    if (wantGlyphBBoxes && glyphCount > 0 && glyphCount <= kMaxGlyphBBoxCount)
        glyphBBoxes.assign(static_cast<std::size_t>(glyphCount), kBBoxNotComputed);

    m_Locks = std::move(locks);
    m_Name = std::move(newName);
    m_FaceIndex = 0;
    m_Face.reset();
    m_CanEmbed = true;
    m_IsSubstitute = m_FakeBold = m_FakeItalic = m_Hinting = false;
    m_BBox = {0, 0, 1, 1};
    m_GlyphBBoxes = std::move(glyphBBoxes);
    m_Widths.clear();
}

void XFont::LoadFromMemory(std::shared_ptr<XFreeTypeLibrary> library, XFontData data, std::int32_t faceIndex,
                           bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks) {
    XASSERT(library != nullptr && locks != nullptr);
    std::unique_ptr<XFreeTypeFace> face =
        XFreeTypeFace::OpenMemory(std::move(library), std::move(data), faceIndex, locks);
    if (face == nullptr)
        XThrow(kFontCannotLoad);
    TakeFace(std::move(face), nullptr, faceIndex, wantGlyphBBoxes, std::move(locks));
}

void XFont::LoadFromFile(std::shared_ptr<XFreeTypeLibrary> library, const char *name, const char *path,
                         std::int32_t faceIndex, bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks) {
    XASSERT(library != nullptr && locks != nullptr);
    std::unique_ptr<XFreeTypeFace> face = XFreeTypeFace::OpenFile(std::move(library), path, faceIndex, locks);
    if (face == nullptr)
        XThrow(kFontCannotLoad);
    TakeFace(std::move(face), name, faceIndex, wantGlyphBBoxes, std::move(locks));
}

void XFont::TakeFace(std::unique_ptr<XFreeTypeFace> face, const char *name, std::int32_t faceIndex,
                     bool wantGlyphBBoxes, std::shared_ptr<XFontLocks> locks) {
    const FT_Face ftFace = face->Get();
    Init(name != nullptr ? name : ftFace->family_name, wantGlyphBBoxes, ftFace->num_glyphs, std::move(locks));
    m_FaceIndex = faceIndex;
    const XFontData &data = face->Data();
    m_CanEmbed = data.Bytes() == nullptr || XValidateSfnt(data.Bytes(), data.Length(), faceIndex);
    // Faces without outlines have no em square to measure the box in.
    if (ftFace->units_per_EM != 0) {
        const double unitsPerEm = ftFace->units_per_EM;
        m_BBox = {ftFace->bbox.xMin / unitsPerEm, ftFace->bbox.yMin / unitsPerEm,
                  ftFace->bbox.xMax / unitsPerEm, ftFace->bbox.yMax / unitsPerEm};
    }
    m_Face = std::move(face);
}

std::unique_ptr<XFreeTypeFace> XFont::NewFace() const {
    if (m_Face == nullptr || m_Face->Data().Bytes() == nullptr)
        return nullptr;
    return XFreeTypeFace::OpenMemory(m_Face->Library(), m_Face->Data(), m_FaceIndex, m_Locks);
}

FT_Face XFont::Face() const {
    return m_Face != nullptr ? m_Face->Get() : nullptr;
}

void XFont::SetBBox(double x1, double y1, double x2, double y2) {
    m_BBox = {x1, y1, x2, y2};
}

bool XFont::IsGlyphOutOfRange(std::int64_t glyph) const {
    return glyph < 0 || glyph >= GlyphBBoxCount();
}

XMatrix XFont::AdjustGlyphWidth(std::int32_t glyph, const XMatrix &m) {
    if (!m_IsSubstitute || m_Face == nullptr || glyph < 0 ||
        static_cast<std::size_t>(glyph) >= m_Widths.size())
        return m;
    FT_Pos advance = 0;
    {
        XFontLocks::Hold hold(*m_Locks, XFontLocks::kFaceLock);
        const FT_Face face = m_Face->Get();
        if (FT_Set_Char_Size(face, kWidthCharSize, kWidthCharSize, kGlyphResolution, kGlyphResolution) != 0 ||
            FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kWidthLoadFlags) != 0)
            return m;
        advance = face->glyph->metrics.horiAdvance;
    }
    const float k = advance != 0 ? static_cast<float>(m_Widths[glyph]) / static_cast<float>(advance) : 1.0f;
    return XMatrix(XMatrix::Scale(k, 1), m);
}

XMatrix XFont::PrepareGlyphMatrix(std::int32_t glyph, const XMatrix &m, float shear) {
    const XMatrix adjusted = AdjustGlyphWidth(glyph, m);
    if (!m_FakeItalic)
        return adjusted;
    return XMatrix(XMatrix(1, 0, shear, 1, 0, 0), adjusted);
}

XRect XFont::ComputeGlyphBounds(std::int32_t glyph, const XMatrix &m) {
    const XRect point{m.e, m.f, m.e, m.f};
    if (m_Face == nullptr || glyph < 0)
        return point;
    const XMatrix prepared = PrepareGlyphMatrix(glyph, m, kBoundsItalicShear);
    FT_BBox box;
    {
        XFontLocks::Hold hold(*m_Locks, XFontLocks::kFaceLock);
        const FT_Face face = m_Face->Get();
        if (!SetGlyphTransform(face, prepared))
            return point;
        if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kGlyphOutlineLoadFlags) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return point;
        if (m_FakeBold)
            EmboldenGlyphOutline(face->glyph->outline, GlyphScale(m) * kBoundsBoldWidth);
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
    }
    if (box.xMin == 0 && box.yMin == 0 && box.xMax == 0 && box.yMax == 0)
        return point;
    return {box.xMin / 64.0f, box.yMin / 64.0f, box.xMax / 64.0f, box.yMax / 64.0f};
}

XRect XFont::GetGlyphBounds(std::int32_t glyph, const XMatrix &m) {
    if (glyph < 0 || glyph >= GlyphBBoxCount())
        return XRect::Transform(m, m_BBox);
    XRect bounds;
    {
        XFontLocks::Hold hold(*m_Locks, XFontLocks::kFaceLock);
        bounds = m_GlyphBBoxes[glyph];
    }
    if (bounds == kBBoxNotComputed) {
        bounds = m_Face != nullptr ? ComputeGlyphBounds(glyph, XMatrix()) : XRect{0, 0, 0, 0};
        XFontLocks::Hold hold(*m_Locks, XFontLocks::kFaceLock);
        m_GlyphBBoxes[glyph] = bounds;
    }
    return XRect::Transform(m, bounds);
}

XRect XTextGlyphBounds(XFont *font, int32_t glyph, const XMatrix &m) {
    return font->GetGlyphBounds(glyph, m);
}

void XTextRetainFont(XFont *font) {
    font->Retain();
}
