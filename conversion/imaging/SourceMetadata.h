// Copying the source image's metadata (EXIF, IPTC, XMP) into encoded output bytes, through exiv2.
#pragma once

#include "kit/ImageConversionContext.h"

#include <cstdint>
#include <vector>

// Puts the metadata of the file at sourceURL into `encoded`, with the EXIF orientation set to the
// context's (1 when 0) and the resolution to the context's in inches. False, with `encoded` unchanged,
// when the source has none or exiv2 cannot read the source or write the output's format.
bool CopySourceMetadata(const ImageConversionContext &context, std::vector<uint8_t> &encoded);
