#include "font/XFontRegistryEntry.h"

#include "XAssert.h"
#include "font/DuplicateString.h"

#include <utility>

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(const char *one, const char *two) {
    for (; *one != '\0' && *two != '\0'; ++one, ++two)
        if (LowerAscii(*one) != LowerAscii(*two))
            return false;
    return *one == *two;
}

} // namespace

XFontRegistryEntry::XFontRegistryEntry(const char *name, XFont &font,
                                       std::unique_ptr<XFontRegistryEntry> next)
    : m_Name(DuplicateString(name)), m_Next(std::move(next)) {
    XASSERT(m_Name != nullptr);
    font.Retain();
    m_Font.reset(&font);
}

XFontRegistryEntry::~XFontRegistryEntry() {
    // One entry at a time, so that a long chain does not nest destructor calls.
    std::unique_ptr<XFontRegistryEntry> rest = std::move(m_Next);
    while (rest != nullptr)
        rest = std::move(rest->m_Next);
}

XFontPtr XFontRegistryEntry::Find(const XFontRegistryEntry *head, const char *name) {
    XASSERT(name != nullptr);
    for (const XFontRegistryEntry *entry = head; entry != nullptr; entry = entry->Next()) {
        if (EqualIgnoringCase(entry->Name(), name)) {
            entry->m_Font->Retain();
            return XFontPtr(entry->m_Font.get());
        }
    }
    return nullptr;
}
