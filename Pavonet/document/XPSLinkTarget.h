// Named link targets of a document (every LinkTarget of every page, in document order) and the lookups
// that turn a reference text into one.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

struct XPSDocument;

struct XPSLinkTarget {
    XPSLinkTarget() = default;
    // Frees every following target, one after the other.
    ~XPSLinkTarget();
    XPSLinkTarget(const XPSLinkTarget &) = delete;
    XPSLinkTarget &operator=(const XPSLinkTarget &) = delete;

    std::string name;
    std::unique_ptr<XPSLinkTarget> next;
    // Bounds of the element that carries the name, in output units; filled when the element is drawn.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t pageIndex = -1; // 0-based page whose content lists the target
    int32_t placed = 0;     // 1 once a named destination was made for it on the output
};

// The target named by the text after the last '#' of the reference; null when there is no '#'.
XPSLinkTarget *FindXPSLinkTarget(const XPSDocument &document, const char *reference);

// The page index of FindXPSLinkTarget's result, or -1.
int32_t GetXPSLinkTargetPage(const XPSDocument &document, const char *reference);

// The target named by the text after the last '#' of the reference, or by the whole reference when it
// has no '#'.
XPSLinkTarget *FindXPSLinkTargetByFragment(XPSLinkTarget *targets, const char *reference);

// The page index of the target whose name equals the reference from its last '#' on, the '#' included;
// 0 when there is none.
int32_t GetXPSLinkTargetPageWithHash(const XPSLinkTarget *targets, const char *reference);

// The first record of a list whose records carry a `name` and an owning `next` with that exact name.
template <typename Record> Record *FindXPSNamedRecord(Record *first, const char *name) {
    for (Record *record = first; record != nullptr; record = record->next.get()) {
        if (std::strcmp(record->name.c_str(), name) == 0)
            return record;
    }
    return nullptr;
}
