// The first image of an image file the program ships in its resource folder, read by our image readers.
#pragma once

#include "imageio/DecodedFileImage.h"

#include <optional>
#include <string_view>

// `fileName` is "name.extension" (the extension after the last dot; a name without a dot names the file
// as it is). Nullopt when the resource does not exist or no reader can read its first image.
std::optional<DecodedFileImage> CreateCGImageFromBundleResource(std::string_view fileName);
