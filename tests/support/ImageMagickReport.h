// What ImageMagick's identify reports of an image file, in the words ImageMagick 6 uses, also where
// ImageMagick 7 says it otherwise.
#pragma once

#include <string>

// "True" when the image has an alpha channel, else "False" (ImageMagick 7: "Blend", "Undefined").
std::string MagickAlphaChannel(const std::string &path);
// "true" when every pixel is opaque, else "false" (ImageMagick 7 capitalises them).
std::string MagickOpaque(const std::string &path);
// The channels, such as "cmyka" (ImageMagick 7 adds their count: "cmyka 5.0").
std::string MagickChannels(const std::string &path);
