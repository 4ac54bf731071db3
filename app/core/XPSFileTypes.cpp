/*
 * Decides by its extension whether a path names an XPS document, and only then asks the XPS engine
 * to open it for its page count. Every failing test gives 0.
 */
#include "core/XPSFileTypes.h"

#include "document/XPSDocument.h"

#include <algorithm>
#include <cctype>

const std::vector<std::string> &GetXPSFileTypes() {
    static const std::vector<std::string> types = {"xps", "XPS", "oxps", "OXPS"};
    return types;
}

// Lowercases its own copy first, so "XpS" matches the "xps" entry.
bool IsXPSFileExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::vector<std::string> &types = GetXPSFileTypes();
    return std::find(types.begin(), types.end(), extension) != types.end();
}

int32_t GetXPSPageCount(const std::filesystem::path &fileURL) {
    if (fileURL.empty())
        return 0;
    std::string extension = fileURL.extension().string();
    // An extension shorter than two characters is a lone dot or nothing, so it names no type;
    // otherwise the dot is dropped before the lookup.
    if (extension.size() < 2)
        return 0;
    extension.erase(0, 1);
    if (!IsXPSFileExtension(extension))
        return 0;
    XPSDocument document;
    return OpenXPSDocument(document, fileURL) ? document.pageCount : 0;
}
