/*
 * Builds a document's outline from the OutlineEntry elements of each fixed document's structure
 * part. BuildXPSOutline reads each reference's part through ReadXPSDocumentOutline. That function
 * parses the part and passes the DocumentOutline element found by FindXPSDocumentOutline to
 * ReadXPSOutlineEntries. The trees of the separate documents are then chained at the top level.
 * ReadXPSOutlineEntries nests entries by OutlineLevel, using a stack that holds the last node at
 * each depth, and EntryDestination turns each OutlineTarget into a named or page destination
 * through a name index over the document's link targets.
 */
#include "document/XPSDocumentInternal.h"

#include "document/XPSDocument.h"
#include "outline/XNamedDestination.h"
#include "outline/XOutlineNode.h"
#include "package/XPSPackageInternal.h"
#include "xml/XXMLDocument.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

std::unique_ptr<XDestination>
EntryDestination(const std::unordered_map<std::string_view, const XPSLinkTarget *> &targetsByName,
                 const char *outlineTarget) {
    // The last '#' splits off the fragment, so "Doc.fdoc#Intro" looks up "Intro", and a target
    // without '#' is looked up whole.
    const char *hash = std::strrchr(outlineTarget, '#');
    const char *fragment = hash ? hash + 1 : outlineTarget;
    const auto found = targetsByName.find(fragment);
    if (found != targetsByName.end()) {
        const XPSLinkTarget &target = *found->second;
        return std::make_unique<XNamedDestination>(target.name, target.pageIndex, 0, XPoint(0, 0),
                                                   XPoint(0, 0));
    }
    // A fragment that names no target is read as a page number only when it starts with a digit:
    // "12" and "12x" both give page 12, while "Intro" or "-3" gives page 0.
    const int32_t page = fragment[0] >= '0' && fragment[0] <= '9' ? ParseXPSInteger(fragment) : 0;
    return std::make_unique<XGotoDestination>(page, 0, XPoint(0, 0), XPoint(0, 0));
}

} // namespace

std::unique_ptr<XOutlineNode> ReadXPSOutlineEntries(const XXMLElement &outline, XPSLinkTarget *targets) {
    if (targets == nullptr)
        return nullptr;
    // The first target of each name, as a search of the list would find it.
    std::unordered_map<std::string_view, const XPSLinkTarget *> targetsByName;
    for (const XPSLinkTarget *target = targets; target; target = target->next.get())
        targetsByName.try_emplace(target->name, target);

    std::unique_ptr<XOutlineNode> root;
    // The way down the tree: the last node of the top level, then the last child of that node, and so
    // on; way.back() has no children.
    std::vector<XOutlineNode *> way;
    int previousLevel = 0;
    for (const XXMLElement *entry = outline.firstChild; entry; entry = entry->nextSibling) {
        if (entry->name != "OutlineEntry")
            continue;
        const char *description = entry->GetAttribute("Description");
        const char *outlineTarget = entry->GetAttribute("OutlineTarget");
        if (description == nullptr || outlineTarget == nullptr)
            continue;
        const char *levelText = entry->GetAttribute("OutlineLevel");
        // An entry without an OutlineLevel counts as level 1, which is also the only level marked
        // topLevel below.
        const int level = levelText ? ParseXPSInteger(levelText) : 1;

        auto node = std::make_unique<XOutlineNode>();
        node->SetTitle(std::string(description));
        node->destination = EntryDestination(targetsByName, outlineTarget);
        node->topLevel = level == 1 ? 1 : 0;
        XOutlineNode *added = node.get();

        // The first kept entry becomes the root whatever its level, and its level is the one the
        // next entry is compared against.
        if (!root) {
            root = std::move(node);
            way.push_back(added);
            previousLevel = level;
            continue;
        }
        // The way down ends at the depth of the level, or at the deepest node when the tree is not
        // that deep (or the level is below 1).
        const size_t depth = level >= 1 && static_cast<size_t>(level) <= way.size() ? level : way.size();
        // Every node on the way is the last of its siblings, so the nextSibling assignments below
        // never replace an existing node.
        XOutlineNode *at = way[depth - 1];
        // Trace for levels 1, 2, 2, 1 given as A, B, C, D: B is deeper and becomes A's first child
        // (way [A, B]); C is not deeper and follows B (way [A, C]); D follows A (way [D]).
        if (previousLevel < level) {
            // This case arises when the previous entry sat deeper than its own level said, such as
            // a level-0 entry placed at the deepest node; way[depth] is then the last child of at.
            if (depth < way.size())
                way[depth]->nextSibling = std::move(node); // after the children `at` already has
            else
                at->firstChild = std::move(node);
            way.resize(depth);
        } else {
            // At the same or a shallower level the node follows at, and the way is cut back to
            // at's parent before the node takes at's place.
            at->nextSibling = std::move(node);
            way.resize(depth - 1);
        }
        way.push_back(added);
        previousLevel = level;
    }
    return root;
}

std::unique_ptr<XOutlineNode> FindXPSDocumentOutline(const XXMLElement *root, XPSLinkTarget *targets) {
    if (root == nullptr || root->name != "DocumentStructure")
        return nullptr;
    const XXMLElement *holder = root->firstChild;
    if (holder == nullptr || holder->name != "DocumentStructure.Outline")
        return nullptr;
    const XXMLElement *outline = holder->firstChild;
    if (outline == nullptr || outline->name != "DocumentOutline")
        return nullptr;
    return ReadXPSOutlineEntries(*outline, targets);
}

std::unique_ptr<XOutlineNode> ReadXPSDocumentOutline(const XPSDocumentReference &reference,
                                                     XPSPackage &package, XPSLinkTarget *targets) {
    XXMLDocument tree;
    {
        // The part's bytes are released when this block ends, before the outline is walked.
        const auto part = ReadXPSPart(package, reference.structurePartName, XPSPartKind::Markup);
        tree.Parse(reinterpret_cast<const char *>(part->data.get()), static_cast<size_t>(part->length));
    }
    return FindXPSDocumentOutline(tree.firstChild, targets);
}

void BuildXPSOutline(XPSDocument &document) {
    // The document owns the outline through a raw pointer, so the old tree is deleted before the
    // new one is built.
    delete document.outline;
    document.outline = nullptr;
    XOutlineNode *lastTopLevel = nullptr;
    for (const XPSDocumentReference *reference = document.documentReferences.get(); reference;
         reference = reference->next.get()) {
        if (reference->structurePartName.empty())
            continue;
        std::unique_ptr<XOutlineNode> tree =
            ReadXPSDocumentOutline(*reference, document.package, document.linkTargets.get());
        if (!tree)
            continue;
        XOutlineNode *first = tree.get();
        if (lastTopLevel)
            lastTopLevel->nextSibling = std::move(tree);
        else
            document.outline = tree.release();
        lastTopLevel = first;
        // One document's tree can have several top-level nodes, so this walk finds the last of
        // them, which the next document's tree is appended to.
        while (lastTopLevel->nextSibling)
            lastTopLevel = lastTopLevel->nextSibling.get();
    }
}
