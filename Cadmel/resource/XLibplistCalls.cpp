#include "resource/XLibplistCalls.h"

plist_t XPropertyListFromMemory(const char *bytes, uint32_t size) {
    plist_t root = nullptr;
#if FOLIVO_PLIST_2_3_API
    plist_from_memory(bytes, size, &root, nullptr);
#else
    plist_from_memory(bytes, size, &root);
#endif
    return root;
}

void XFreePropertyListMemory(char *bytes) {
#if FOLIVO_PLIST_2_3_API
    plist_mem_free(bytes);
#else
    plist_to_xml_free(bytes);
#endif
}

plist_t XNewPropertyListInteger(int64_t value) {
#if FOLIVO_PLIST_2_3_API
    return plist_new_int(value);
#else
    return plist_new_uint(static_cast<uint64_t>(value));
#endif
}
