#include "resource/ImageExtensionResource.h"

#include "resource/XPropertyListParser.h"
#include "resource/XResources.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The resource is a short list; anything larger is not it.
constexpr long kMaximumResourceSize = 1 << 20;

struct FileClose {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

std::optional<std::vector<char>> ReadSmallFile(const std::string &path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(file.get());
    if (size <= 0 || size > kMaximumResourceSize || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    std::vector<char> bytes(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> ImageExtensionAt(uint32_t index) {
    const std::string path = XResources::PathForResource("ImageExtension", "plist");
    if (path.empty())
        return std::nullopt;
    const std::optional<std::vector<char>> bytes = ReadSmallFile(path);
    if (!bytes)
        return std::nullopt;

    const XPlistPtr root = XParsePropertyList(bytes->data(), bytes->size());
    if (!root || plist_get_node_type(root.get()) != PLIST_ARRAY || index >= plist_array_get_size(root.get()))
        return std::nullopt;
    plist_t item = plist_array_get_item(root.get(), index);
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(item, &length);
    if (!text)
        return std::nullopt;
    return std::string(text, static_cast<size_t>(length));
}
