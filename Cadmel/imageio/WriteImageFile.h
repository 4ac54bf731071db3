// Writing one image file of a type identifier: the file appears under its name only when complete.
#pragma once

#include "imageio/ImageProperties.h"
#include "imageio/ImageRaster.h"

#include <filesystem>
#include <string_view>

// Encodes the raster into a new hidden file beside `url` (HiddenOutputFile) and renames it onto `url`
// (replacing what is there) once the encoder succeeded. False, with the hidden file removed and `url`
// untouched, when the type has no encoder, the file cannot be created or written, or the image cannot be
// encoded.
bool WriteImageFile(const std::filesystem::path &url, std::string_view typeIdentifier,
                    const ImageRaster &raster, const ImageProperties &properties);
