#include "Corpus.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

bool IsPackageFile(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension == ".xps" || extension == ".oxps";
}

} // namespace

std::filesystem::path CorpusFolder() {
    const char *root = std::getenv("FOLIVO_CORPUS");
    if (!root || !std::filesystem::is_directory(root))
        return {};
    return root;
}

std::vector<std::filesystem::path> CorpusPackages() {
    const std::filesystem::path root = CorpusFolder();
    std::vector<std::filesystem::path> files;
    if (root.empty())
        return files;
    for (const auto &item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && IsPackageFile(item.path()))
            files.push_back(item.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}
