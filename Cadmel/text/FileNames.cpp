#include "FileNames.h"

std::optional<std::string> GetFileExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return std::nullopt;
    return std::string(name.substr(dot + 1));
}

std::wstring GetLastPathComponent(std::wstring_view path) {
    const size_t slash = path.rfind(L'\\');
    return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

std::wstring GetBaseNameWithoutExtension(std::wstring_view path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring_view::npos)
        return std::wstring(path);
    const std::wstring_view last = path.substr(slash + 1);
    return std::wstring(last.substr(0, last.rfind(L'.')));
}
