// Reading one XML part of a package into an element tree of its own.
#pragma once

#include <memory>
#include <string_view>

class XXMLElement;
struct XPSDocument;

// Reads and parses the part and returns its document element, detached from the parse (it owns any
// further top-level elements as its siblings); null for a part without elements. The part's bytes are
// freed before it returns, and the package's and the XML reader's codes are passed on.
std::unique_ptr<XXMLElement> ReadXPSPartRoot(XPSDocument &document, std::string_view partName);
