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
// Encodes the raster into a new file in `folder` named "base.ext", else "base N.ext" with the first N from
// 1 that is free (XSafeOutputFile::OpenNew): the name is taken only once the file is complete and nothing
// is replaced. The path written; empty on failure, leaving nothing behind.
std::filesystem::path WriteNewImageFile(const std::filesystem::path &folder, std::string_view baseName,
                                        std::string_view extension, std::string_view typeIdentifier,
                                        const ImageRaster &raster, const ImageProperties &properties);
