// One entry of a document's font list: a font under its lookup key. The list is a chain of entries,
// newest first; each entry owns the rest of the chain and holds one reference to its font.
#pragma once

#include "font/XFont.h"

#include <memory>

class XFontRegistryEntry {
public:
    // Copies `name` and adds a reference to `font`; `next` becomes the rest of the chain.
    XFontRegistryEntry(const char *name, XFont &font, std::unique_ptr<XFontRegistryEntry> next);
    // Frees the whole chain from this entry on.
    ~XFontRegistryEntry();
    XFontRegistryEntry(const XFontRegistryEntry &) = delete;
    XFontRegistryEntry &operator=(const XFontRegistryEntry &) = delete;

    // The font of the first entry from `head` on whose name equals `name` ignoring ASCII letter case, with
    // one more reference; null when none does.
    static XFontPtr Find(const XFontRegistryEntry *head, const char *name);

    const char *Name() const { return m_Name.get(); }
    XFont &Font() const { return *m_Font; }
    const XFontRegistryEntry *Next() const { return m_Next.get(); }

private:
    std::unique_ptr<char[]> m_Name;
    XFontPtr m_Font;
    std::unique_ptr<XFontRegistryEntry> m_Next;
};
