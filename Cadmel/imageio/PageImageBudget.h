// The budget of a page image written in one file format: the default page image budget with its longest
// side within what the format's encoder holds.
#pragma once

#include "imageio/ImageEncoder.h"
#include "pixmap/XPixelPageBox.h"

#include <string_view>

// The budget of a page image that `encoder` writes.
XPageImageBudget PageImageBudget(const ImageEncoder &encoder);

// The budget of a page image of a type identifier; the default budget when no encoder writes the type.
XPageImageBudget PageImageBudget(std::string_view typeIdentifier);
