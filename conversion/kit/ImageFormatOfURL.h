// The image format code of a file from its type identifier, which a file's name extension gives here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The type identifier of an existing regular file from its name extension (any case): one of the image
// types that the kit also reads; empty for other extensions and for what is not a readable file.
std::string GetTypeIdentifierOfURL(const std::filesystem::path &url);
// GetImageFormatForUTI of the file's type identifier, input formats only; 0 when there is none.
int32_t GetImageFormatOfURL(const std::filesystem::path &url);
