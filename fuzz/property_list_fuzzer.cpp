// libFuzzer target: property lists in either form as the viewer's stores read them: the structure scan
// and libplist, every node visited through libplist's accessors, and the list written back as XML.
#include "resource/XLibplistCalls.h"
#include "resource/XPropertyListParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Visit(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            std::free(key);
            if (!value)
                break;
            Visit(value);
        }
        std::free(iterator);
        break;
    }
    case PLIST_ARRAY:
        for (uint32_t index = 0; index < plist_array_get_size(node); ++index)
            Visit(plist_array_get_item(node, index));
        break;
    case PLIST_STRING: {
        uint64_t length = 0;
        plist_get_string_ptr(node, &length);
        break;
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::free(bytes);
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const XPlistPtr root = XParsePropertyList(reinterpret_cast<const char *>(data), size);
    if (!root)
        return 0;
    Visit(root.get());
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    XFreePropertyListMemory(xml);
    return 0;
}
