// File-name helpers: extension of a part name, last component and base name of a backslash path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text after the last "." of `name`; nothing when there is no "." or nothing follows it.
std::optional<std::string> GetFileExtension(std::string_view name);

// The text after the last backslash, or the whole text when there is none.
std::wstring GetLastPathComponent(std::wstring_view path);

// The text between the last backslash and the last "." after it (to the end without a "."); the whole text,
// extension included, when there is no backslash.
std::wstring GetBaseNameWithoutExtension(std::wstring_view path);
