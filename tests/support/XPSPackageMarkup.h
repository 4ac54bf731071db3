// Markup of the parts that tie a package together: relationships, the fixed document sequence, fixed
// documents and their page entries, written without an XML declaration.
#pragma once

#include "XPSPackageBuilder.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A Relationships element with one Relationship a (type, target) pair, numbered R0, R1, ...
std::string
RelationshipsMarkup(std::initializer_list<std::pair<std::string_view, std::string_view>> typeTargets);

// Root relationships whose one relationship points at the sequence.
std::string RootRelationships(XPSFlavor flavor, std::string_view sequence);

std::string SequenceMarkup(XPSFlavor flavor, const std::vector<std::string> &sources);

std::string FixedDocumentMarkup(XPSFlavor flavor, std::string_view body);

// A PageContent with the given source, optional extra attributes and link target names.
std::string PageContentMarkup(std::string_view source, const std::vector<std::string> &targets = {},
                              std::string_view attributes = "Width=\"816\" Height=\"1056\"");

// A core properties part around the given elements (prefixes cp, dc and dcterms declared).
std::string CorePropertiesMarkup(std::string_view body);

// A DocumentStructure part whose outline holds the given OutlineEntry elements.
std::string DocumentStructureMarkup(std::string_view entries);

// The text with the characters XML gives a meaning, quotes included, written as references.
std::string XMLEscaped(std::string_view text);
