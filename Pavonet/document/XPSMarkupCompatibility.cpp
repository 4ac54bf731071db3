/*
 * Resolves prefixes to namespace URIs by walking xmlns attributes up the parent chain, and uses
 * that to pick an AlternateContent branch. A Choice is taken when every prefix in its Requires
 * list resolves to one of the two understood URIs. A Fallback wins whenever it is reached first.
 */
#include "document/XPSDocumentInternal.h"

#include "xml/XXMLElement.h"

#include <array>

namespace {

// Namespaces whose markup this reader draws.
constexpr std::array<std::string_view, 2> kUnderstoodNamespaces = {
    "http://schemas.microsoft.com/xps/2005/06",
    "http://schemas.openxps.org/oxps/v1.0",
};

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An undeclared prefix counts as not understood, so it makes the Choice fail.
bool IsUnderstoodPrefix(const XXMLElement &element, std::string_view prefix) {
    const char *uri = LookupXMLNamespace(element, prefix);
    if (!uri)
        return false;
    for (std::string_view understood : kUnderstoodNamespaces) {
        if (understood == uri)
            return true;
    }
    return false;
}

// Splits the list on spaces, tabs, CR and LF. Runs of whitespace yield no empty tokens, so "xps
// oxps" checks two prefixes and an all-space list passes.
bool RequirementsMet(const XXMLElement &choice, std::string_view required) {
    size_t at = 0;
    while (at < required.size()) {
        while (at < required.size() && IsSpace(required[at]))
            ++at;
        size_t end = at;
        while (end < required.size() && !IsSpace(required[end]))
            ++end;
        if (end > at && !IsUnderstoodPrefix(choice, required.substr(at, end - at)))
            return false;
        at = end;
    }
    return true;
}

} // namespace

const char *LookupXMLNamespace(const XXMLElement &element, std::string_view prefix) {
    // An empty prefix looks for the plain xmlns attribute, so an unprefixed name takes the default
    // namespace.
    std::string attribute = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (const XXMLElement *e = &element; e; e = e->parent) {
        if (const char *uri = e->GetAttribute(attribute))
            return uri;
    }
    return nullptr;
}

bool IsMarkupCompatibilityElement(const XXMLElement &element, std::string_view localName) {
    const std::string_view name = element.name;
    // The prefix is everything before the first colon, so "mc:Choice" gives prefix "mc" and local
    // "Choice".
    const size_t colon = name.find(':');
    const std::string_view prefix =
        colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
    const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
    if (local != localName)
        return false;
    const char *uri = LookupXMLNamespace(element, prefix);
    // The test is on the URI, so any prefix bound to the markup-compatibility namespace matches,
    // and an undeclared one never does.
    return uri && uri == kXPSMarkupCompatibilityNamespace;
}

const XXMLElement *ChooseAlternateContent(const XXMLElement &alternateContent) {
    for (const XXMLElement *child = alternateContent.firstChild; child; child = child->nextSibling) {
        if (IsMarkupCompatibilityElement(*child, "Choice")) {
            const char *required = child->GetAttribute("Requires");
            // A Choice whose requirements fail is skipped, and the search goes on to later
            // siblings.
            if (required && RequirementsMet(*child, required))
                return child->firstChild;
        } else if (IsMarkupCompatibilityElement(*child, "Fallback")) {
            return child->firstChild;
        }
    }
    return nullptr;
}
