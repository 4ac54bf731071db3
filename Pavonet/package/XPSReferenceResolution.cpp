#include "package/XPSPackageInternal.h"

#include <vector>

std::string ResolveXPSReference(std::string_view base, std::string_view reference) {
    const std::string baseText(base);
    const std::string referenceText(reference);
    // Room for the joined text with a leading and a joining '/' and the NUL; cleaning only shortens it.
    std::vector<char> buffer(baseText.size() + referenceText.size() + 4);
    ResolveXPSPartName(buffer.data(), baseText.c_str(), referenceText.c_str(), buffer.size());
    return std::string(buffer.data());
}

std::string_view XPSPartFolder(std::string_view partName) {
    const size_t slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash + 1);
}
