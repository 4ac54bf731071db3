#include "font/XFreeTypeFace.h"

#include "XAssert.h"
#include "font/XFontLocks.h"
#include "font/XFreeTypeLibrary.h"

#include <limits>
#include <utility>

XFreeTypeFace::XFreeTypeFace(std::shared_ptr<XFreeTypeLibrary> library, XFontData data,
                             std::shared_ptr<XFontLocks> locks)
    : m_Library(std::move(library)), m_Data(std::move(data)), m_Locks(std::move(locks)) {
    XASSERT(m_Library != nullptr && m_Locks != nullptr);
}

std::unique_ptr<XFreeTypeFace> XFreeTypeFace::OpenMemory(std::shared_ptr<XFreeTypeLibrary> library,
                                                         XFontData data, std::int32_t faceIndex,
                                                         std::shared_ptr<XFontLocks> locks) {
    if (faceIndex < 0 || data.Bytes() == nullptr ||
        data.Length() > static_cast<std::size_t>(std::numeric_limits<FT_Long>::max()))
        return nullptr;
    std::unique_ptr<XFreeTypeFace> face(
        new XFreeTypeFace(std::move(library), std::move(data), std::move(locks)));
    XFontLocks::Hold hold(*face->m_Locks, XFontLocks::kFaceLock);
    FT_Face opened = nullptr;
    if (FT_New_Memory_Face(face->m_Library->Get(), face->m_Data.Bytes(),
                           static_cast<FT_Long>(face->m_Data.Length()), faceIndex, &opened) != 0)
        return nullptr;
    face->m_Face = opened;
    return face;
}

std::unique_ptr<XFreeTypeFace> XFreeTypeFace::OpenFile(std::shared_ptr<XFreeTypeLibrary> library,
                                                       const char *path, std::int32_t faceIndex,
                                                       std::shared_ptr<XFontLocks> locks) {
    if (faceIndex < 0 || path == nullptr)
        return nullptr;
    std::unique_ptr<XFreeTypeFace> face(new XFreeTypeFace(std::move(library), XFontData(), std::move(locks)));
    XFontLocks::Hold hold(*face->m_Locks, XFontLocks::kFaceLock);
    FT_Face opened = nullptr;
    if (FT_New_Face(face->m_Library->Get(), path, faceIndex, &opened) != 0)
        return nullptr;
    face->m_Face = opened;
    return face;
}

XFreeTypeFace::~XFreeTypeFace() {
    if (m_Face == nullptr)
        return;
    XFontLocks::Hold hold(*m_Locks, XFontLocks::kFaceLock);
    FT_Done_Face(m_Face);
}
