// Writing one image file of a type identifier: the file appears under its name only when complete.
#pragma once

#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"

#include <filesystem>
#include <string_view>

// Encodes the raster into `url` through XSafeOutputFile: a file there is replaced only once the encoder
// succeeded. False, with `url` as it was, when the type has no encoder, the file cannot be created or
// written, or the image cannot be encoded.
bool WriteImageFile(const std::filesystem::path &url, std::string_view typeIdentifier,
                    const ImageRaster &raster, const ImageProperties &properties);
