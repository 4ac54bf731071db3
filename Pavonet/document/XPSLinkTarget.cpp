/*
 * Frees link-target lists without recursion, and finds targets by the name after the last '#' of a
 * reference text, with a linear search of the list from its head.
 */
#include "document/XPSLinkTarget.h"
#include "document/XPSDocumentInternal.h"

#include "document/XPSDocument.h"

XPSLinkTarget::~XPSLinkTarget() {
    // Each step detaches the next node before the current one is destroyed, so no destructor call
    // nests.
    std::unique_ptr<XPSLinkTarget> rest = std::move(next);
    while (rest)
        rest = std::move(rest->next);
}

XPSLinkTarget *FindXPSLinkTarget(const XPSDocument &document, const char *reference) {
    // strrchr finds the last '#', so "a#b#c" looks up "c".
    const char *hash = std::strrchr(reference, '#');
    if (hash == nullptr)
        return nullptr;
    return FindXPSNamedRecord(document.linkTargets.get(), hash + 1);
}

int32_t GetXPSLinkTargetPage(const XPSDocument &document, const char *reference) {
    const XPSLinkTarget *target = FindXPSLinkTarget(document, reference);
    return target ? target->pageIndex : -1;
}

XPSLinkTarget *FindXPSLinkTargetByFragment(XPSLinkTarget *targets, const char *reference) {
    const char *hash = std::strrchr(reference, '#');
    return FindXPSNamedRecord(targets, hash ? hash + 1 : reference);
}

int32_t GetXPSLinkTargetPageWithHash(const XPSLinkTarget *targets, const char *reference) {
    const char *hash = std::strrchr(reference, '#');
    if (hash == nullptr)
        return 0;
    // Here the search name keeps the '#': "page.fpage#top" looks for "#top", so a target named
    // "top" gives 0.
    const XPSLinkTarget *target = FindXPSNamedRecord(targets, hash);
    return target ? target->pageIndex : 0;
}
