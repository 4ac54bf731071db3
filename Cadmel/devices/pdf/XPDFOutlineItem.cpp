#include "pdf/XPDFOutlineItem.h"

#include <vector>

XPDFOutlineItem::~XPDFOutlineItem() {
    std::vector<std::unique_ptr<XPDFOutlineItem>> pending;
    if (nextSibling)
        pending.push_back(std::move(nextSibling));
    if (firstChild)
        pending.push_back(std::move(firstChild));
    while (!pending.empty()) {
        std::unique_ptr<XPDFOutlineItem> item = std::move(pending.back());
        pending.pop_back();
        if (item->nextSibling)
            pending.push_back(std::move(item->nextSibling));
        if (item->firstChild)
            pending.push_back(std::move(item->firstChild));
    }
}
