// Resource dictionaries: scopes built from ResourceDictionary markup (inline or in a part of their own
// named by "Source"), chained from the innermost canvas out to the page, and the lookup of
// "{StaticResource key}" references along that chain.
#pragma once

#include "render/XPSResourceLookup.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class XXMLDocument;
class XXMLElement;
struct XPSPackage;

// Thrown when a dictionary part's root is not a ResourceDictionary.
inline constexpr int kXPSCodeNotResourceDictionary = -191;

// Longest chain of dictionaries naming one another by "Source"; a longer chain yields no dictionary.
inline constexpr int kXPSMaxDictionarySourceChain = 8;

// One dictionary in force. Its elements belong to the page's tree or to a loaded dictionary part.
struct XPSResourceScope {
    const XPSResourceScope *parent = nullptr;
    // By key; a key defined twice keeps its last definition.
    std::unordered_map<std::string, const XXMLElement *> entries;
    // Folder of the part that holds the dictionary, ending in '/'; empty when unknown.
    std::string baseUri;
};

// The dictionary parts read while one page is drawn, by resolved part name; each is parsed once per
// page and lives until the page ends.
struct XPSLoadedDictionaries {
    XPSPackage *package = nullptr;
    std::unordered_map<std::string, std::unique_ptr<XXMLDocument>> trees;

    XPSLoadedDictionaries();
    ~XPSLoadedDictionaries();
    XPSLoadedDictionaries(XPSLoadedDictionaries &&) noexcept;
    XPSLoadedDictionaries &operator=(XPSLoadedDictionaries &&) noexcept;
};

// Frees every dictionary part read.
void FreeLoadedDictionaries(XPSLoadedDictionaries &loader);

// The scope of a dictionary element: the part its "Source" names, or else its children with an "x:Key"
// (children without one are skipped). Null when nothing is keyed. The caller sets `parent`.
std::unique_ptr<XPSResourceScope> ParseResourceDictionary(XPSLoadedDictionaries &loader,
                                                          std::string_view baseUri,
                                                          const XXMLElement &dictionary);

// The scope of the dictionary part that `source` names relative to `baseUri`. Null when the part holds
// no element or nothing keyed, or when dictionaries name one another beyond kXPSMaxDictionarySourceChain.
// Throws kXPSCodeNotResourceDictionary and the package and XML readers' codes.
std::unique_ptr<XPSResourceScope> LoadRemoteResourceDictionary(XPSLoadedDictionaries &loader,
                                                               std::string_view baseUri,
                                                               std::string_view source);

// The element that the key names in `scope` or its parents, innermost first; null when none does. When
// found and `baseUri` is given, it is set to the base of the dictionary that held the key (left alone
// when that dictionary has none).
const XXMLElement *LookupXPSResource(const XPSResourceScope *scope, std::string_view key,
                                     std::string_view *baseUri);

// The element for an attribute text "{StaticResource key}" (exactly one space; the key runs to the last
// '}' and is not trimmed), or null.
const XXMLElement *ResolveStaticResource(const XPSResourceScope *scope, const char *text,
                                         std::string_view *baseUri);

// When `text` is a reference that resolves, `text` becomes null and `slot` the keyed element (replacing
// a property element); otherwise both stay. `baseUri` as for LookupXPSResource.
void ApplyStaticResource(const XPSResourceScope *scope, const char *&text, const XXMLElement *&slot,
                         std::string_view *baseUri = nullptr);

// The geometry readers' view of a scope chain.
class XPSScopeLookup final : public XPSResourceLookup {
public:
    explicit XPSScopeLookup(const XPSResourceScope *scope) : m_Scope(scope) {}
    void ApplyStaticResource(const char *&text, const XXMLElement *&slot) const override;

private:
    const XPSResourceScope *m_Scope;
};
