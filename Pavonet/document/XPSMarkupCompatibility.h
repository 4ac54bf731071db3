// Markup compatibility: the choice among the alternatives of an AlternateContent element. Elements and
// the namespaces a Choice requires are recognised by namespace URI, through the xmlns declarations in
// force, whatever prefixes the markup uses.
#pragma once

#include <string_view>

class XXMLElement;

inline constexpr std::string_view kXPSMarkupCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The namespace URI bound to `prefix` (empty for the default namespace) at `element`, by the nearest
// declaration on it or its ancestors; null when the prefix is not declared.
const char *LookupXMLNamespace(const XXMLElement &element, std::string_view prefix);

// Whether the element's name is `localName` in the markup-compatibility namespace.
bool IsMarkupCompatibilityElement(const XXMLElement &element, std::string_view localName);

// The first child of the first alternative that applies, in document order: a Choice whose "Requires"
// prefixes all name namespaces this reader understands (an empty list qualifies), or a Fallback. A
// Choice without "Requires" is passed over. Null when no child applies or the winner has no child.
const XXMLElement *ChooseAlternateContent(const XXMLElement &alternateContent);
