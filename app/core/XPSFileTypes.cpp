#include "core/XPSFileTypes.h"

#include "document/XPSDocument.h"

#include <algorithm>
#include <cctype>

const std::vector<std::string> &GetXPSFileTypes() {
    static const std::vector<std::string> types = {"xps", "XPS", "oxps", "OXPS"};
    return types;
}

int32_t GetXPSPageCount(const std::filesystem::path &fileURL) {
    if (fileURL.empty())
        return 0;
    std::string extension = fileURL.extension().string();
    if (extension.size() < 2)
        return 0;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const std::vector<std::string> &types = GetXPSFileTypes();
    if (std::find(types.begin(), types.end(), extension) == types.end())
        return 0;
    XPSDocument document;
    return OpenXPSDocument(document, fileURL) ? document.pageCount : 0;
}
