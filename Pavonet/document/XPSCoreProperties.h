// The package's core properties (title, creator, dates and the rest), read from the part that the
// package relationships name with the core-properties relationship type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct XPSDocument;

// Thrown when the package relationships part has no Relationships root.
inline constexpr int kXPSCodeNoRelationships = -147;

// Every text is UTF-8 as it stood in the part, empty when the element was absent or had no text. A time
// is seconds since 1970, -1 when its text is not a W3C date, and means something only when its text is
// set.
struct XPSCoreProperties {
    std::string title;
    std::string subject;
    std::string creator;
    std::string contentStatus;
    std::string category;
    std::string created;
    std::string modified;
    int64_t createdTime = 0;
    int64_t modifiedTime = 0;
    std::string version;
    std::string revision;
    std::string lastModifiedBy;
    std::string lastPrinted;
    int64_t lastPrintedTime = 0;
    std::string contentType;
    std::string description;
    std::string identifier;
    std::string keywords;
    std::string language;
};

// Reads the core properties into a new record that the document then owns (replacing any earlier one).
// A package whose relationships name no core-properties part leaves the document without a record.
// Throws kXPSCodeNoRelationships, the package's codes (-99 for a missing part) and the XML reader's
// -111; the document then has no record.
void LoadXPSCoreProperties(XPSDocument &document);

// The part that the last core-properties relationship of the package relationships names, resolved
// against the package root; empty when there is none. Throws kXPSCodeNoRelationships when the
// relationships part has no Relationships root, and passes on the codes of reading it.
std::string FindXPSCorePropertiesPart(XPSDocument &document);

// Stores the text of a core-properties element named by its namespace URI and local name in the field it
// fills, parsing the date of the three time fields; returns false, changing nothing, for any other
// element.
bool SetXPSCoreProperty(XPSCoreProperties &properties, std::string_view namespaceURI,
                        std::string_view localName, std::string_view text);
