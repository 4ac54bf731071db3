/*
 * Reads the package's core properties into a new XPSCoreProperties owned by the document. The part
 * is the target of the core-properties relationship in the root relationships part. Each child of
 * that part's root is split into prefix and local name, and its prefix is resolved to a namespace.
 * The pair is then looked up in kFields, which names the member taking the text and, for dates,
 * the member taking the parsed time. Elements with no text, an unknown namespace or an unknown
 * name change nothing.
 */
#include "document/XPSCoreProperties.h"

#include "XException.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "package/XPSPackageInternal.h"
#include "text/W3CDateTime.h"
#include "xml/XXMLElement.h"

#include <memory>
#include <unordered_map>

namespace {

constexpr char kRootRelationshipsPart[] = "/_rels/.rels";

constexpr std::string_view kCoreNamespace =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr std::string_view kElementsNamespace = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kTermsNamespace = "http://purl.org/dc/terms/";

// Member pointers into XPSCoreProperties let one table drive every assignment. time is set only
// for the date elements.
struct PropertyField {
    std::string_view namespaceURI;
    std::string_view localName;
    std::string XPSCoreProperties::*text;
    int64_t XPSCoreProperties::*time; // null for plain texts
};

// Each namespace and name pair appears once, so SetXPSCoreProperty's first match is its only
// match. When a part repeats an element, the later one overwrites the earlier.
const PropertyField kFields[] = {
    {kElementsNamespace, "title", &XPSCoreProperties::title, nullptr},
    {kElementsNamespace, "subject", &XPSCoreProperties::subject, nullptr},
    {kElementsNamespace, "creator", &XPSCoreProperties::creator, nullptr},
    {kCoreNamespace, "contentStatus", &XPSCoreProperties::contentStatus, nullptr},
    {kCoreNamespace, "category", &XPSCoreProperties::category, nullptr},
    {kTermsNamespace, "created", &XPSCoreProperties::created, &XPSCoreProperties::createdTime},
    {kTermsNamespace, "modified", &XPSCoreProperties::modified, &XPSCoreProperties::modifiedTime},
    {kCoreNamespace, "version", &XPSCoreProperties::version, nullptr},
    {kCoreNamespace, "revision", &XPSCoreProperties::revision, nullptr},
    // The packaging standard puts lastModifiedBy with the core elements; it is also taken from the
    // elements namespace.
    {kCoreNamespace, "lastModifiedBy", &XPSCoreProperties::lastModifiedBy, nullptr},
    {kElementsNamespace, "lastModifiedBy", &XPSCoreProperties::lastModifiedBy, nullptr},
    {kCoreNamespace, "lastPrinted", &XPSCoreProperties::lastPrinted, &XPSCoreProperties::lastPrintedTime},
    {kCoreNamespace, "contentType", &XPSCoreProperties::contentType, nullptr},
    {kElementsNamespace, "description", &XPSCoreProperties::description, nullptr},
    {kElementsNamespace, "identifier", &XPSCoreProperties::identifier, nullptr},
    {kCoreNamespace, "keywords", &XPSCoreProperties::keywords, nullptr},
    {kElementsNamespace, "language", &XPSCoreProperties::language, nullptr},
};

// Only space, tab, CR and LF count as space: two spaces, abc and a newline give abc, and a text of
// nothing else gives an empty view.
std::string_view TrimXMLSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The prefix of a qualified name ("" for none) and its local name.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
    // Only the first colon splits, so a:b:c has prefix a and local name b:c.
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

// The prefix an attribute declares ("" for the default namespace), or false when it declares none.
bool DeclaredPrefix(std::string_view attributeName, std::string_view &prefix) {
    if (attributeName == "xmlns") {
        prefix = {};
        return true;
    }
    if (attributeName.starts_with("xmlns:")) {
        // Six characters skip xmlns and its colon, so xmlns:dc declares dc.
        prefix = attributeName.substr(6);
        return true;
    }
    return false;
}

// Namespace declarations of the root element, by prefix.
class NamespaceScope {
public:
    explicit NamespaceScope(const XXMLElement &root) {
        // Attributes are listed last written first, so the first one seen of a prefix is the one in force.
        for (const XXMLAttribute *attribute = root.attributes; attribute; attribute = attribute->next) {
            std::string_view prefix;
            if (DeclaredPrefix(attribute->name, prefix))
                m_Declared.try_emplace(std::string(prefix), attribute->value);
        }
    }

    // The namespace of a prefix on a child of the root: the child's own declaration, else the root's.
    // A prefix that nothing declares (or an empty declaration) keeps its conventional meaning, and names
    // without a prefix then belong to the core elements.
    std::string_view Resolve(const XXMLElement &element, std::string_view prefix) const {
        // The child's first declaration of the prefix is taken and ends the search. It wins even
        // when its value is empty, and an empty value then falls through to the conventional
        // prefixes rather than to the root's declaration.
        std::string_view uri;
        bool found = false;
        for (const XXMLAttribute *attribute = element.attributes; attribute; attribute = attribute->next) {
            std::string_view declared;
            if (DeclaredPrefix(attribute->name, declared) && declared == prefix) {
                uri = attribute->value;
                found = true;
                break;
            }
        }
        if (!found) {
            const auto it = m_Declared.find(std::string(prefix));
            if (it != m_Declared.end())
                uri = it->second;
        }
        if (!uri.empty())
            return uri;
        if (prefix.empty() || prefix == "cp")
            return kCoreNamespace;
        if (prefix == "dc")
            return kElementsNamespace;
        if (prefix == "dcterms")
            return kTermsNamespace;
        // Any other undeclared prefix gives an empty namespace, which matches no field.
        return {};
    }

private:
    // Resolve returns views into these strings, so its results stay valid only while this scope
    // lives.
    std::unordered_map<std::string, std::string> m_Declared;
};

} // namespace

bool SetXPSCoreProperty(XPSCoreProperties &properties, std::string_view namespaceURI,
                        std::string_view localName, std::string_view text) {
    for (const PropertyField &field : kFields) {
        if (field.namespaceURI != namespaceURI || field.localName != localName)
            continue;
        // The text is stored as it stood; only the date is parsed, and from the trimmed text.
        properties.*field.text = text;
        if (field.time)
            properties.*field.time = ParseW3CDateTime(TrimXMLSpace(text));
        return true;
    }
    return false;
}

// When several relationships carry the core-properties type, the last whose target resolves wins,
// and none gives an empty name. A missing root relationships part, or one with the wrong root,
// throws kXPSNoRelationships.
std::string FindXPSCorePropertiesPart(XPSDocument &document) {
    const std::unique_ptr<XXMLElement> root = ReadXPSPartRoot(document, kRootRelationshipsPart);
    if (!root || root->name != "Relationships")
        XThrow(kXPSNoRelationships);
    std::string partName;
    for (const XXMLElement *child = root->firstChild; child; child = child->nextSibling) {
        if (child->name != "Relationship")
            continue;
        const char *type = child->GetAttribute("Type");
        const char *target = child->GetAttribute("Target");
        if (type == nullptr || target == nullptr || type != kCorePropertiesRelationshipType)
            continue;
        // A name too long to be a part name names no part.
        char name[kXPSPartNameSize];
        // The target is resolved against an empty base. A failed resolution keeps any name found
        // earlier.
        if (ResolveXPSPartName(name, "", target, sizeof name))
            partName = name;
    }
    return partName;
}

void LoadXPSCoreProperties(XPSDocument &document) {
    // The document owns this raw pointer, so the previous properties are freed before a reload. A
    // missing part leaves the pointer null.
    delete document.coreProperties;
    document.coreProperties = nullptr;

    const std::string partName = FindXPSCorePropertiesPart(document);
    if (partName.empty())
        return;
    // The unique_ptr frees the properties if reading the part throws. They are handed over only
    // once filled.
    auto properties = std::make_unique<XPSCoreProperties>();
    const std::unique_ptr<XXMLElement> root = ReadXPSPartRoot(document, partName);
    // An unreadable part still leaves an empty properties record, not null.
    if (root) {
        const NamespaceScope scope(*root);
        for (const XXMLElement *child = root->firstChild; child; child = child->nextSibling) {
            // Elements with no text are skipped, so they never clear a value an earlier element
            // set.
            if (!child->text || child->text->empty())
                continue;
            const auto [prefix, localName] = SplitName(child->name);
            SetXPSCoreProperty(*properties, scope.Resolve(*child, prefix), localName, *child->text);
        }
    }
    document.coreProperties = properties.release();
}
