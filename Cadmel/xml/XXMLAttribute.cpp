#include "XXMLAttribute.h"

void XXMLAttribute::Free() {
    name.clear();
    value.clear();
    XXMLAttribute *following = next;
    next = nullptr;
    // Unlink before deleting, so that long lists are freed without recursion.
    while (following) {
        XXMLAttribute *after = following->next;
        following->next = nullptr;
        delete following;
        following = after;
    }
}
