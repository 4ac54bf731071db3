// The dictionary parts read while one page is drawn, by resolved part name; each is parsed once per
// page and lives until the page ends.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

class XXMLDocument;
struct XPSPackage;

struct XPSLoadedDictionaries {
    XPSPackage *package = nullptr;
    std::unordered_map<std::string, std::unique_ptr<XXMLDocument>> trees;

    XPSLoadedDictionaries();
    ~XPSLoadedDictionaries();
    XPSLoadedDictionaries(XPSLoadedDictionaries &&) noexcept;
    XPSLoadedDictionaries &operator=(XPSLoadedDictionaries &&) noexcept;
};
