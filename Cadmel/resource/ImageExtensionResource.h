// The "ImageExtension" resource: a property list holding one array of file extensions, indexed by image
// format code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The string at `index` of the array in the resource file "ImageExtension.plist"; nullopt when the file
// is missing or unreadable, its root is not an array, or the element is missing or not a string.
std::optional<std::string> ImageExtensionAt(uint32_t index);
