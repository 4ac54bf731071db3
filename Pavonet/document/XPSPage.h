// One fixed page of a document's page list: its part name, declared size and, once loaded, its markup.
// Pages form a singly linked list owned from its head.
#pragma once

#include "document/XPSPageLink.h"

#include <cstdint>
#include <memory>
#include <string>

class XFontLocks;
class XXMLDocument;
struct XPSDocument;
struct XPSPackage;

struct XPSPage {
    XPSPage(XFontLocks *fontLocks, XPSDocument *document);
    // The same empty page of a document, with the document's lock record.
    explicit XPSPage(XPSDocument &document);
    // Frees the markup and every following page, one after the other.
    ~XPSPage();
    XPSPage(const XPSPage &) = delete;
    XPSPage &operator=(const XPSPage &) = delete;

    std::string name;                   // resolved part name
    std::unique_ptr<XXMLDocument> tree; // parsed page; null until loaded
    std::unique_ptr<XPSPage> next;
    XPSPackage *package = nullptr;
    int32_t index = 0;  // 0-based position in the document's page list
    int32_t width = 0;  // page units (1/96 inch): first as declared, then as the page states
    int32_t height = 0; // likewise
    XFontLocks *fontLocks = nullptr;
    int32_t linksRecorded = 0;          // 1 once no more hyperlinks are recorded for the page
    std::unique_ptr<XPSPageLink> links; // newest first
    XPSDocument *document = nullptr;
    int32_t loadError = 0; // the code loading failed with; the page is not loaded again
};
