/*
 * Builds resource scopes from ResourceDictionary markup and resolves "{StaticResource key}"
 * references along a chain of scopes. ParseDictionary either follows a "Source" attribute through
 * LoadRemote, or collects the keyed children of an inline dictionary. LoadRemote resolves the part
 * name against the base folder, loads the part's tree into the loader's cache, and parses its root
 * with the chain depth raised by one. Scope entries can point into those cached trees, so such
 * scopes are usable only until FreeLoadedDictionaries clears the cache. A lookup walks from the
 * innermost scope through its parents, and the first match wins.
 */
#include "render/XPSLoadedDictionaries.h"
#include "render/XPSRenderInternal.h"
#include "render/XPSResourceScope.h"
#include "render/XPSScopeLookup.h"

#include "XAssert.h"
#include "XException.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

#include <cstring>

namespace {

// The prefix ends in exactly one space, so with two spaces the key would begin with a space.
constexpr std::string_view kStaticResourcePrefix = "{StaticResource ";

std::unique_ptr<XPSResourceScope> ParseDictionary(XPSLoadedDictionaries &loader, std::string_view baseUri,
                                                  const XXMLElement &dictionary, int chain);

// The root of the dictionary part, parsed on its first use in this page; null for a part without one.
const XXMLElement *LoadDictionaryRoot(XPSLoadedDictionaries &loader, const std::string &partName) {
    // Parts are cached by resolved name, so a part named twice is read and parsed once, and both
    // scopes point into the same tree.
    auto found = loader.trees.find(partName);
    if (found == loader.trees.end()) {
        XASSERT(loader.package);
        auto tree = std::make_unique<XXMLDocument>();
        {
            // Read and parse failures propagate as exceptions before anything is cached, so a
            // failing part is read again on its next use.
            const std::unique_ptr<XPSPart> part = ReadXPSPart(*loader.package, partName, XPSPartKind::Markup);
            tree->Parse(reinterpret_cast<const char *>(part->data.get()), size_t(part->length));
        }
        const XXMLElement *root = tree->firstChild;
        // Only a root with another name throws. An empty part is cached and yields a null root, so
        // LoadRemote returns no scope for it.
        if (root && root->name != "ResourceDictionary")
            XThrow(kXPSNotResourceDictionary);
        found = loader.trees.emplace(partName, std::move(tree)).first;
    }
    return found->second->firstChild;
}

std::unique_ptr<XPSResourceScope> LoadRemote(XPSLoadedDictionaries &loader, std::string_view baseUri,
                                             std::string_view source, int chain) {
    // Each Source hop raises `chain` by one, so a cycle such as A naming B naming A stops once the
    // limit is reached instead of recursing without end.
    if (chain >= kXPSMaxDictionarySourceChain)
        return nullptr;
    const std::string partName = ResolveXPSReference(baseUri, source);
    const XXMLElement *root = LoadDictionaryRoot(loader, partName);
    if (!root)
        return nullptr;
    // A nested part's own Source resolves against the folder of the part that holds it, not
    // against the caller's base.
    return ParseDictionary(loader, XPSPartFolder(partName), *root, chain + 1);
}

std::unique_ptr<XPSResourceScope> ParseDictionary(XPSLoadedDictionaries &loader, std::string_view baseUri,
                                                  const XXMLElement &dictionary, int chain) {
    // With a Source attribute, the inline children are ignored entirely.
    if (const char *source = dictionary.GetAttribute("Source"))
        return LoadRemote(loader, baseUri, source, chain);
    auto scope = std::make_unique<XPSResourceScope>();
    // Any child with an x:Key attribute sets this, even an empty one, so a dictionary whose keys
    // are all empty gives an empty scope rather than null.
    bool keyed = false;
    for (const XXMLElement *child = dictionary.firstChild; child; child = child->nextSibling) {
        const char *key = child->GetAttribute("x:Key");
        if (!key)
            continue;
        keyed = true;
        // An empty key is kept out of the table: no reference can name it.
        if (*key)
            scope->entries.insert_or_assign(key, child);
    }
    if (!keyed)
        return nullptr;
    // Stored even when empty; an empty base makes lookups leave the caller's base untouched.
    scope->baseUri = baseUri;
    return scope;
}

} // namespace

XPSLoadedDictionaries::XPSLoadedDictionaries() = default;
XPSLoadedDictionaries::~XPSLoadedDictionaries() = default;
XPSLoadedDictionaries::XPSLoadedDictionaries(XPSLoadedDictionaries &&) noexcept = default;
XPSLoadedDictionaries &XPSLoadedDictionaries::operator=(XPSLoadedDictionaries &&) noexcept = default;

void FreeLoadedDictionaries(XPSLoadedDictionaries &loader) {
    // Destroying the trees leaves dangling entries in any scope built from a loaded part, so such
    // scopes must not be used afterwards.
    loader.trees.clear();
}

std::unique_ptr<XPSResourceScope> ParseResourceDictionary(XPSLoadedDictionaries &loader,
                                                          std::string_view baseUri,
                                                          const XXMLElement &dictionary) {
    return ParseDictionary(loader, baseUri, dictionary, 0);
}

std::unique_ptr<XPSResourceScope> LoadRemoteResourceDictionary(XPSLoadedDictionaries &loader,
                                                               std::string_view baseUri,
                                                               std::string_view source) {
    return LoadRemote(loader, baseUri, source, 0);
}

const XXMLElement *LookupXPSResource(const XPSResourceScope *scope, std::string_view key,
                                     std::string_view *baseUri) {
    // The map is keyed by std::string, so the view is copied once before the walk.
    const std::string keyText(key);
    for (; scope; scope = scope->parent) {
        const auto found = scope->entries.find(keyText);
        if (found == scope->entries.end())
            continue;
        // Example: with a page scope whose base is "/Docs/" and an inline canvas scope with an
        // empty base, a key found in the canvas leaves *baseUri as the caller set it.
        if (baseUri && !scope->baseUri.empty())
            *baseUri = scope->baseUri;
        return found->second;
    }
    return nullptr;
}

const XXMLElement *ResolveStaticResource(const XPSResourceScope *scope, const char *text,
                                         std::string_view *baseUri) {
    // Only the prefix is compared; a null text or another markup extension gives null.
    if (!text || std::strncmp(text, kStaticResourcePrefix.data(), kStaticResourcePrefix.size()) != 0)
        return nullptr;
    // The key runs to the last '}': "{StaticResource a }" gives "a ", and with no '}' the whole
    // remainder becomes the key.
    std::string_view key(text + kStaticResourcePrefix.size());
    const size_t brace = key.rfind('}');
    if (brace != std::string_view::npos)
        key = key.substr(0, brace);
    return LookupXPSResource(scope, key, baseUri);
}

void ApplyStaticResource(const XPSResourceScope *scope, const char *&text, const XXMLElement *&slot,
                         std::string_view *baseUri) {
    if (const XXMLElement *element = ResolveStaticResource(scope, text, baseUri)) {
        text = nullptr;
        slot = element;
    }
}

// No base pointer is passed, so geometry readers never learn the base of the defining dictionary.
void XPSScopeLookup::ApplyStaticResource(const char *&text, const XXMLElement *&slot) const {
    ::ApplyStaticResource(m_Scope, text, slot);
}
