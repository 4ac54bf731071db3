#include "document/XPSPage.h"

#include "document/XPSDocument.h"

#include "xml/XXMLDocument.h"

XPSPage::XPSPage(XFontLocks *fontLocks, XPSDocument *document) : fontLocks(fontLocks), document(document) {}

XPSPage::XPSPage(XPSDocument &document) : XPSPage(document.fontLocks.get(), &document) {}

XPSPage::~XPSPage() {
    // Unlink before destroying, so a long list is freed without deep recursion.
    std::unique_ptr<XPSPage> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}
