// A destination outside the document: a URI.
#pragma once

#include "outline/XDestination.h"

#include <string>
#include <utility>

class XURIDestination : public XDestination {
public:
    XURIDestination() : XDestination(kURI) {}
    // Takes the text over without copying it.
    XURIDestination(std::string uri, std::int64_t value)
        : XDestination(kURI), uri(std::move(uri)), value(value) {}

    std::string uri;
    // Kept for the creator; nothing reads it.
    std::int64_t value = 0;
};
