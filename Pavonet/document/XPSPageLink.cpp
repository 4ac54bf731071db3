/*
 * Frees a link list one node at a time, so long lists never recurse deeply.
 */
#include "document/XPSPageLink.h"

XPSPageLink::~XPSPageLink() {
    std::unique_ptr<XPSPageLink> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}
