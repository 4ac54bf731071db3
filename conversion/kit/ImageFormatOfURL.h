// The image format code of a file from its type identifier, which a file's name extension gives here, or
// which an image source reads from the file's first bytes.
#pragma once

#include "imageio/ImageFileKind.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The type identifier of an existing regular file from its name extension (any case): one of the image
// types that the kit also reads; empty for other extensions and for what is not a readable file.
std::string GetTypeIdentifierOfURL(const std::filesystem::path &url);
// GetImageFormatForUTI of the file's type identifier, input formats only; 0 when there is none.
int32_t GetImageFormatOfURL(const std::filesystem::path &url);

// The type identifier of an image file kind; empty for a kind without one in the kit (JPEG XR).
std::string_view GetTypeIdentifierOfImageFileKind(ImageFileKind kind);
// The code of the type an image source reads from the file's first bytes, among every format of the table
// (not only input formats): an SGI file is 12 and a Windows icon 18 whatever the file is called. 0 when
// the file cannot be read, is not a regular file or is of no kind in the table.
int32_t GetImageFormatOfImageSource(const std::filesystem::path &url);
