// A resource dictionary scope, built from ResourceDictionary markup (inline or in a part of its own named
// by "Source"); scopes are chained from the innermost canvas out to the page.
#pragma once

#include <string>
#include <unordered_map>

class XXMLElement;

// One dictionary in force. Its elements belong to the page's tree or to a loaded dictionary part.
struct XPSResourceScope {
    const XPSResourceScope *parent = nullptr;
    // By key; a key defined twice keeps its last definition.
    std::unordered_map<std::string, const XXMLElement *> entries;
    // Folder of the part that holds the dictionary, ending in '/'; empty when unknown.
    std::string baseUri;
};
