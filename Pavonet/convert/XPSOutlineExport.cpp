#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"

#include "outline/XGotoDestination.h"
#include "outline/XOutlineNode.h"

#include <vector>

namespace {

// Nesting kept in the exported entries, which are copied and freed by recursion; deeper entries are left
// out.
constexpr int kMaximumDepth = 256;

// A sibling chain still to be exported into `entries`, found at `depth` (1 for the top level).
struct PendingChain {
    const XOutlineNode *first;
    std::vector<XPSOutlineExportEntry> *entries;
    int depth;
};

// The destination of a node that is exported: one with a page and a title.
const XGotoDestination *ExportedTarget(const XOutlineNode &node) {
    return node.title.empty() ? nullptr : dynamic_cast<const XGotoDestination *>(node.destination.get());
}

// Appends the entries of the chain, the last sibling first; the chains of their children are handed back
// through `pending`.
void AppendSiblingsReversed(const PendingChain &siblings, std::vector<PendingChain> &pending) {
    std::vector<const XOutlineNode *> chain;
    for (const XOutlineNode *node = siblings.first; node; node = node->nextSibling.get())
        chain.push_back(node);
    size_t added = 0;
    for (const XOutlineNode *node : chain)
        added += ExportedTarget(*node) ? 1 : 0;
    // Reserved first, so the entries keep their addresses while their children wait.
    siblings.entries->reserve(siblings.entries->size() + added);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const XOutlineNode &node = **it;
        const XGotoDestination *target = ExportedTarget(node);
        if (!target)
            continue;
        XPSOutlineExportEntry &entry = siblings.entries->emplace_back();
        entry.pageNumber = target->page;
        entry.title = node.title;
        entry.leftPosition = target->topLeft.x;
        entry.topPosition = target->topLeft.y;
        if (node.firstChild && siblings.depth < kMaximumDepth)
            pending.push_back({node.firstChild.get(), &entry.subOutlines, siblings.depth + 1});
    }
}

} // namespace

void CopyXPSOutlineToArray(XPSDocument &document, std::vector<XPSOutlineExportEntry> *array) {
    if (!document.outline || !array)
        return;
    // Worked through without recursion, so an outline of any length or depth fits the stack.
    std::vector<PendingChain> pending{{document.outline, array, 1}};
    while (!pending.empty()) {
        const PendingChain siblings = pending.back();
        pending.pop_back();
        AppendSiblingsReversed(siblings, pending);
    }
}
