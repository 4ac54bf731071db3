#include "document/XPSDocumentInternal.h"

#include "XException.h"
#include "XThrowError.h"
#include "document/XPSDocument.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

#include <cstdio>
#include <limits>
#include <unordered_set>

namespace {

constexpr char kRootRelationshipsPart[] = "/_rels/.rels";
// Elements visited between looks at the cancel flag.
constexpr int64_t kElementsBetweenCancelChecks = 4096;

// Publishes the part being walked in the document for as long as the walk lasts.
class WalkScope {
public:
    WalkScope(XPSDocument &document, const std::string &base, const std::string &partName)
        : m_Document(document) {
        document.walkBase = base.c_str();
        document.walkPartName = partName.c_str();
    }
    ~WalkScope() {
        m_Document.walkBase = nullptr;
        m_Document.walkPartName = nullptr;
    }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

private:
    XPSDocument &m_Document;
};

// The directory against which the part's relative references resolve; a relationships part resolves
// against the directory of the part it describes.
std::string WalkBase(const std::string &partName) {
    const size_t slash = partName.rfind('/');
    std::string base = slash == std::string::npos ? std::string() : partName.substr(0, slash);
    const size_t rels = base.find("/_rels");
    if (rels != std::string::npos)
        base.resize(rels);
    return base;
}

// Part names are matched ignoring ASCII case by the package, so this is the name of the part itself.
std::string FoldCase(const std::string &name) {
    std::string folded(name);
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return folded;
}

bool IsFixedRepresentation(std::string_view type) {
    return type == kXPSFixedRepresentationType || type == kOpenXPSFixedRepresentationType;
}

bool IsDocumentStructure(std::string_view type) {
    return type == kXPSDocumentStructureType || type == kOpenXPSDocumentStructureType;
}

// The reference resolved against the walked part's directory into `name`; false when the result does
// not fit a part name.
bool Resolve(const XPSDocument &document, const char *reference, char (&name)[kXPSPartNameSize]) {
    return ResolveXPSPartName(name, document.walkBase, reference, sizeof name);
}

int32_t DeclaredSize(const XXMLElement &element, std::string_view attribute) {
    const char *value = element.GetAttribute(attribute);
    return value ? ParseXPSWholeNumber(value) : 0;
}

void VisitElement(XPSDocument &document, const XXMLElement &element, XPSDocumentReference *reference,
                  XPSLinkTarget *&tail) {
    char name[kXPSPartNameSize];
    if (element.name == "Relationship") {
        const char *target = element.GetAttribute("Target");
        const char *type = element.GetAttribute("Type");
        if (target == nullptr || type == nullptr)
            return;
        if (IsFixedRepresentation(type)) {
            if (Resolve(document, target, name) && name[0] != 0)
                document.startPartName = name;
        } else if (IsDocumentStructure(type) && reference != nullptr) {
            if (Resolve(document, target, name))
                reference->structurePartName = name;
        }
    } else if (element.name == "DocumentReference") {
        const char *source = element.GetAttribute("Source");
        if (source != nullptr && Resolve(document, source, name))
            AddXPSDocumentReference(document, name);
    } else if (element.name == "PageContent") {
        // Link targets that follow belong to this page; they are dropped when it names no usable part.
        document.walkPage = nullptr;
        const char *source = element.GetAttribute("Source");
        if (source != nullptr && Resolve(document, source, name))
            document.walkPage =
                AddXPSPage(document, name, DeclaredSize(element, "Width"), DeclaredSize(element, "Height"));
    } else if (element.name == "LinkTarget") {
        if (const char *targetName = element.GetAttribute("Name"))
            AddXPSLinkTarget(document, targetName, tail);
    }
}

// Visits every element below the root in document order (each element, then its children, then its
// following siblings) without recursion, so the depth of the markup does not matter.
void VisitTree(XPSDocument &document, const XXMLDocument &tree, XPSDocumentReference *reference,
               XPSLinkTarget *&tail) {
    const XXMLElement *element = tree.firstChild;
    for (int64_t visited = 0; element != nullptr; ++visited) {
        if (visited % kElementsBetweenCancelChecks == 0)
            ThrowIfXPSCancelled(document.package);
        VisitElement(document, *element, reference, tail);
        if (element->firstChild != nullptr) {
            element = element->firstChild;
            continue;
        }
        while (element != nullptr && element->nextSibling == nullptr) {
            element = element->parent;
            if (element == &tree)
                element = nullptr;
        }
        if (element != nullptr)
            element = element->nextSibling;
    }
}

XPSLinkTarget *LastLinkTarget(XPSDocument &document) {
    XPSLinkTarget *last = document.linkTargets.get();
    while (last != nullptr && last->next != nullptr)
        last = last->next.get();
    return last;
}

} // namespace

void ReadXPSDocumentStructure(XPSDocument &document) {
    XPSLinkTarget *tail = LastLinkTarget(document);
    WalkXPSPart(document, kRootRelationshipsPart, nullptr, tail);
    if (document.startPartName.empty())
        ThrowError(kXPSNoStartPart, "cannot find fixed document sequence start part");
    // The sequence may name another start part while it is walked; the walk keeps its own copy.
    const std::string startPartName = document.startPartName;
    WalkXPSPart(document, startPartName, nullptr, tail);

    // References added while fixed documents are walked are walked in turn; each part is walked once,
    // whatever the case of the names that reach it, so references that lead back end the walk.
    std::unordered_set<std::string> walked;
    for (XPSDocumentReference *reference = document.documentReferences.get(); reference != nullptr;
         reference = reference->next.get()) {
        if (!walked.insert(FoldCase(reference->name)).second)
            continue;
        try {
            WalkXPSPart(document, BuildXPSRelsPartName(reference->name), reference, tail);
        } catch (const XException &e) {
            if (e.code != kXPSCancelled) {
                std::printf("%d", e.code);
                std::printf("Cannot process FixedDocument rels part");
            }
            throw;
        }
        try {
            WalkXPSPart(document, reference->name, reference, tail);
        } catch (const XException &e) {
            if (e.code != kXPSCancelled)
                std::printf("error processing fixed document");
            throw;
        }
    }
    document.walkPage = nullptr;
}

void WalkXPSPart(XPSDocument &document, const std::string &partName, XPSDocumentReference *reference,
                 XPSLinkTarget *&tail) {
    ThrowIfXPSCancelled(document.package);
    if (!XPSPartExists(document.package, partName))
        return;
    const std::string base = WalkBase(partName);
    const WalkScope scope(document, base, partName);
    XXMLDocument tree;
    {
        const auto part = ReadXPSPart(document.package, partName, XPSPartKind::Markup);
        tree.Parse(reinterpret_cast<const char *>(part->data.get()), static_cast<size_t>(part->length));
    }
    VisitTree(document, tree, reference, tail);
}

std::string BuildXPSRelsPartName(std::string_view partName) {
    const size_t slash = partName.rfind('/');
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash);
    const std::string_view file = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    std::string name(directory);
    name += "/_rels/";
    name += file;
    name += ".rels";
    return name;
}

XPSDocumentReference *AddXPSDocumentReference(XPSDocument &document, const char *name) {
    const auto found = document.referencesByName.find(name);
    if (found != document.referencesByName.end())
        return found->second;
    auto reference = std::make_unique<XPSDocumentReference>();
    reference->name = name;
    XPSDocumentReference *added = reference.get();
    document.referencesByName.emplace(added->name, added);
    std::unique_ptr<XPSDocumentReference> &link =
        document.lastDocumentReference ? document.lastDocumentReference->next : document.documentReferences;
    link = std::move(reference);
    document.lastDocumentReference = added;
    return added;
}

XPSPage *AddXPSPage(XPSDocument &document, const char *name, int32_t width, int32_t height) {
    const auto found = document.pagesByName.find(name);
    if (found != document.pagesByName.end())
        return found->second;
    if (document.pageCount == std::numeric_limits<int32_t>::max())
        XThrow(kXPSTooManyPages);
    auto page = std::make_unique<XPSPage>(document);
    page->name = name;
    page->index = document.pageCount;
    page->width = width;
    page->height = height;
    page->package = &document.package;
    XPSPage *added = page.get();
    document.pagesByName.emplace(added->name, added);
    std::unique_ptr<XPSPage> &link = document.lastPage ? document.lastPage->next : document.pages;
    link = std::move(page);
    document.lastPage = added;
    ++document.pageCount;
    return added;
}

XPSLinkTarget *AddXPSLinkTarget(XPSDocument &document, const char *name, XPSLinkTarget *&tail) {
    if (document.walkPage == nullptr)
        return nullptr;
    auto target = std::make_unique<XPSLinkTarget>();
    target->name = name;
    target->pageIndex = document.walkPage->index;
    XPSLinkTarget *added = target.get();
    (tail ? tail->next : document.linkTargets) = std::move(target);
    tail = added;
    document.linkTargetsByName.try_emplace(added->name, added);
    return added;
}
