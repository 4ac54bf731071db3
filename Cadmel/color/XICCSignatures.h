// ICC colour-space signatures: their four-character names and the Little CMS pixel format of doubles
// that carries colours of each.
#pragma once

#include <lcms2.h>

#include <cstdint>

// The signature's four characters without trailing blanks ("RGB", "CMYK", "5CLR", "MCH5", ...); null for
// a value that is no ICC colour-space signature.
const char *ColorSpaceSignatureName(uint32_t signature);

// TYPE_GRAY_DBL, TYPE_CMYK_DBL, TYPE_Lab_DBL, TYPE_XYZ_DBL or TYPE_RGB_DBL by the signature; the
// signatures without such a format of their own (two or five to twelve channels, CMY, HLS, HSV, Luv,
// LuvK, YCbr, Yxy, named colours) get doubles in 0 to 1, one per channel.
cmsUInt32Number ICCPixelFormat(cmsColorSpaceSignature signature);
