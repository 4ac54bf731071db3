// The package's core properties (title, creator, dates and the rest), read from the part that the
// package relationships name with the core-properties relationship type.
#pragma once

#include <cstdint>
#include <string>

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
