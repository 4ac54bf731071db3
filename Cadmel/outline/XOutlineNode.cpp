#include "outline/XOutlineNode.h"

#include <utility>

XOutlineNode::~XOutlineNode() {
    destination.reset();
    // Nodes whose child subtree still waits are kept on a stack linked through their nextSibling; the
    // children of later siblings go first, as a recursive free would take them, and nothing is allocated.
    std::unique_ptr<XOutlineNode> waiting;
    std::unique_ptr<XOutlineNode> ownChild = std::move(firstChild);
    std::unique_ptr<XOutlineNode> current = std::move(nextSibling);
    for (;;) {
        while (current) {
            current->destination.reset();
            std::unique_ptr<XOutlineNode> next = std::move(current->nextSibling);
            if (current->firstChild) {
                current->nextSibling = std::move(waiting);
                waiting = std::move(current);
            }
            current = std::move(next);
        }
        if (waiting) {
            current = std::move(waiting->firstChild);
            waiting = std::move(waiting->nextSibling);
        } else if (ownChild) {
            current = std::move(ownChild);
        } else {
            break;
        }
    }
}

void XOutlineNode::SetTitle(const char *text, std::size_t length) {
    if (length != 0)
        title.assign(text, length);
    else if (text)
        title.assign(text);
    else
        title.clear();
}

void XOutlineNode::SetTitle(std::string text) {
    title = std::move(text);
}
