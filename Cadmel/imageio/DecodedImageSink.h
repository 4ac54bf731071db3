// What takes the images of a file one at a time as a reader decodes them.
#pragma once

#include "imageio/DecodedFileImage.h"

#include <functional>

// Takes one image of a file as it is decoded, with whether another follows; false stops the reading.
using DecodedImageSink = std::function<bool(DecodedFileImage &&image, bool more)>;
