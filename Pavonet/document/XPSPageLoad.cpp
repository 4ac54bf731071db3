/*
 * Turns a page's part into parsed markup at most once, and answers page lookups and size queries.
 * LoadXPSPage creates the page's tree and has ReadPage parse the part. ReadPage checks that the
 * root, or the AlternateContent choice that FindPageElement picks, is a FixedPage, and takes its
 * Width and Height; any thrown code is kept on the page. GetXPSPage finds the n-th page, makes it
 * current and loads it, while GetXPSPageSize reads only the first start tag through FirstStartTag
 * and parses that tag alone. ReleaseXPSPageMarkup drops the tree, so a later load reads the part
 * again.
 */
#include "document/XPSDocumentInternal.h"

#include "XException.h"
#include "XThrowError.h"
#include "document/XPSDocument.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "text/UTF16.h"
#include "xml/XXMLDocument.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFixedPage = "FixedPage";

// The page's FixedPage element, or the element found in its place; null for a page without elements.
const XXMLElement *FindPageElement(const XXMLElement *root, bool &noChoice) {
    noChoice = false;
    if (!root || !IsMarkupCompatibilityElement(*root, "AlternateContent"))
        return root;
    // A null choice is an error for ReadPage, but for GetXPSFixedPage it just means there is no
    // FixedPage.
    const XXMLElement *chosen = ChooseAlternateContent(*root);
    noChoice = chosen == nullptr;
    return chosen;
}

void ReadPage(XPSPage &page) {
    {
        const std::unique_ptr<XPSPart> part = ReadXPSPart(*page.package, page.name, XPSPartKind::Markup);
        page.tree->Parse(reinterpret_cast<const char *>(part->data.get()), size_t(part->length));
    }
    const XXMLElement *root = page.tree->firstChild;
    // A part without elements keeps the page's declared width and height and still counts as
    // loaded.
    if (!root)
        return;
    bool noChoice = false;
    const XXMLElement *fixedPage = FindPageElement(root, noChoice);
    if (noChoice)
        ThrowError(kXPSNotFixedPage, "Expected FixedPage element");
    if (fixedPage->name != kFixedPage)
        ThrowFormattedError(kXPSNotFixedPage, "Expected FixedPage element (But found %s)",
                            fixedPage->name.c_str());
    const char *width = fixedPage->GetAttribute("Width");
    if (!width)
        ThrowError(kXPSMissingWidth, "FixedPage missing required attribute: Width");
    const char *height = fixedPage->GetAttribute("Height");
    if (!height)
        ThrowError(kXPSMissingHeight, "FixedPage missing required attribute: Height");
    // Sizes are truncated to whole page units: a Width of "793.7" gives 793.
    page.width = ParseXPSWholeNumber(width);
    page.height = ParseXPSWholeNumber(height);
}

// The first start tag of the markup, from '<' to its closing '>' (quoted values may hold '>'); empty
// when the markup has none.
std::string_view FirstStartTag(std::string_view text) {
    // For "<?xml version='1.0'?><!-- x --><FixedPage Width='8'>" the declaration and the comment
    // are skipped and "<FixedPage Width='8'>" is returned; an unclosed declaration, comment or tag
    // gives the empty view.
    size_t at = 0;
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos)
            return {};
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<?") || rest.starts_with("<!--")) {
            const std::string_view close = rest.starts_with("<?") ? "?>" : "-->";
            const size_t end = text.find(close, at + 2);
            if (end == std::string_view::npos)
                return {};
            at = end + close.size();
            continue;
        }
        char quote = 0;
        // Quotes are tracked so that a '>' inside a value such as Name='a>b' does not end the tag.
        for (size_t i = at + 1; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return text.substr(at, i + 1 - at);
            }
        }
        return {};
    }
}

} // namespace

void LoadXPSPage(XPSPage &page) {
    // A failed load is not retried; the stored code is thrown again on every later call.
    if (page.loadError)
        XThrow(page.loadError);
    if (page.tree)
        return;
    // The tree exists before ReadPage runs, so a page whose part has no elements returns early on
    // later calls, as a loaded page.
    page.tree = std::make_unique<XXMLDocument>();
    try {
        ReadPage(page);
    } catch (const XException &e) {
        // Only XException codes are recorded; the tree stays, but GetXPSFixedPage returns null
        // once loadError is set.
        page.loadError = e.code;
        throw;
    }
}

void ReleaseXPSPageMarkup(XPSPage &page) {
    // loadError is left as it is, so a page that failed still throws its code instead of being
    // read again.
    page.tree.reset();
}

const XXMLElement *GetXPSFixedPage(const XPSPage &page) {
    if (!page.tree || page.loadError)
        return nullptr;
    bool noChoice = false;
    const XXMLElement *fixedPage = FindPageElement(page.tree->firstChild, noChoice);
    return fixedPage && fixedPage->name == kFixedPage ? fixedPage : nullptr;
}

XRect GetXPSPageMediaBox(const XPSPage &page) {
    // Page units are 1/96 inch: at a resolution of 72 an 816 x 1056 page gives 612 x 792; without
    // a document the scale is 1.
    const double scale = page.document ? page.document->resolution / 96.0 : 1.0;
    return {0, 0, page.width * scale, page.height * scale};
}

XPSPage &GetXPSPage(XPSDocument &document, int32_t n) {
    // A negative n starts from no page and so throws kXPSNoSuchPage, just as an index past the end
    // does.
    XPSPage *page = n >= 0 ? document.pages.get() : nullptr;
    for (int32_t i = 0; page && i < n; ++i)
        page = page->next.get();
    if (!page)
        XThrow(kXPSNoSuchPage);
    // The page becomes current before loading, so it stays current even when loading throws.
    document.currentPage = page;
    LoadXPSPage(*page);
    return *page;
}

XRect GetXPSPageSize(XPSDocument &document, int32_t n) {
    XPSPage *page = n >= 0 ? document.pages.get() : nullptr;
    for (int32_t i = 0; page && i < n; ++i)
        page = page->next.get();
    if (!page)
        XThrow(kXPSNoSuchPage);

    const std::unique_ptr<XPSPart> part = ReadXPSPart(document.package, page->name, XPSPartKind::Markup);
    const char *bytes = reinterpret_cast<const char *>(part->data.get());
    // When the conversion gives nothing, the bytes are scanned as they are.
    const std::optional<std::string> converted = ConvertUTF16ToUTF8(bytes, size_t(part->length));
    const std::string_view text =
        converted ? std::string_view(*converted) : std::string_view(bytes, size_t(part->length));

    const std::string_view tag = FirstStartTag(text);
    if (tag.empty())
        return XRect::Empty();
    // min keeps substr in range for a tag shorter than "<FixedPage"; the name must then end at
    // white space, '/' or '>', so "<FixedPageX>" is refused but "<FixedPage>" is taken.
    const std::string_view afterName = tag.substr(std::min(tag.size(), 1 + kFixedPage.size()));
    if (!tag.substr(1).starts_with(kFixedPage) || afterName.empty() ||
        !(afterName[0] == ' ' || afterName[0] == '\t' || afterName[0] == '\r' || afterName[0] == '\n' ||
          afterName[0] == '/' || afterName[0] == '>'))
        return XRect::Empty();

    // The tag alone, closed as an empty element, is a document of one element.
    std::string element(tag.substr(0, tag.size() - 1));
    // "<FixedPage Width='8'>" becomes "<FixedPage Width='8'/>", while "<FixedPage/>" keeps its
    // single slash.
    if (!element.ends_with('/'))
        element += '/';
    element += '>';
    XXMLDocument tree;
    try {
        // Unlike a read error above, a tag that does not parse gives the empty rectangle instead
        // of a thrown code.
        tree.Parse(element.data(), element.size());
    } catch (const XException &) {
        return XRect::Empty();
    }
    const XXMLElement *root = tree.firstChild;
    if (!root)
        return XRect::Empty();
    const double scale = document.resolution / 96.0;
    const char *width = root->GetAttribute("Width");
    const char *height = root->GetAttribute("Height");
    // Sizes here keep their fractions and a missing attribute counts as 0, whereas LoadXPSPage
    // truncates them and requires both attributes.
    return {0, 0, (width ? ParseXPSDouble(width) : 0) * scale, (height ? ParseXPSDouble(height) : 0) * scale};
}

void FitScale(double width, double height, double boxWidth, double boxHeight, double &sx, double &sy) {
    sx = sy = 0;
    // The test is written as a negation so that NaN sizes, which fail every comparison, are
    // refused as well.
    if (!(width > 0 && height > 0 && boxWidth >= 0 && boxHeight >= 0) || !std::isfinite(width) ||
        !std::isfinite(height) || !std::isfinite(boxWidth) || !std::isfinite(boxHeight))
        return;
    // For 4 x 3 into 10 x 10, s = 2.5; 4 * 2.5 = 10 stays, 3 * 2.5 = 7.5 is floored to 7, so sx =
    // 2.5 and sy = 7/3.
    const double s = std::min(boxWidth / width, boxHeight / height);
    sx = std::floor(s * width) / width;
    sy = std::floor(s * height) / height;
}
