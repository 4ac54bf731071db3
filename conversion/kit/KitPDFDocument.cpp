/*
 * Wraps a poppler document parsed from bytes held in the object, so Copy can parse the same bytes
 * again for another thread, using the password that Unlock accepted.
 */
#include "kit/KitPDFDocument.h"

#include "FVUtil.h"

#include <poppler-document.h>

#include <climits>

std::shared_ptr<KitPDFDocument> KitPDFDocument::Open(const std::filesystem::path &url) {
    std::vector<uint8_t> bytes;
    // The size is capped at INT_MAX because poppler takes the length as an int.
    if (url.empty() || readFile(url, bytes) != 0 || bytes.empty() || bytes.size() > INT_MAX)
        return nullptr;
    std::shared_ptr<KitPDFDocument> document(new KitPDFDocument());
    document->m_Bytes = std::move(bytes);
    document->m_Document.reset(
        poppler::document::load_from_raw_data(reinterpret_cast<const char *>(document->m_Bytes.data()),
                                              static_cast<int>(document->m_Bytes.size())));
    if (!document->m_Document)
        return nullptr;
    return document;
}

KitPDFDocument::~KitPDFDocument() = default;

bool KitPDFDocument::IsEncrypted() const {
    return m_Document->is_encrypted() || m_Document->is_locked();
}

bool KitPDFDocument::IsLocked() const {
    return m_Document->is_locked();
}

bool KitPDFDocument::Unlock(const std::string &password) {
    // The same string is tried as owner and user password; m_Password is kept only once it
    // unlocks, so Copy can reuse it.
    if (m_Document->is_locked())
        m_Document->unlock(password, password);
    if (m_Document->is_locked())
        return false;
    m_Password = password;
    return true;
}

int KitPDFDocument::PageCount() const {
    return m_Document->is_locked() ? 0 : m_Document->pages();
}

std::unique_ptr<poppler::document> KitPDFDocument::Copy() const {
    std::unique_ptr<poppler::document> copy(
        poppler::document::load_from_raw_data(reinterpret_cast<const char *>(m_Bytes.data()),
                                              static_cast<int>(m_Bytes.size()), m_Password, m_Password));
    // A copy that still needs a password is dropped, so callers get either an unlocked document or
    // null.
    if (copy && copy->is_locked())
        copy.reset();
    return copy;
}
