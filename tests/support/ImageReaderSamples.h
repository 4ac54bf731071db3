// Small files of every format the image readers take, made in code: PNG, JPEG and TIFF by the reference
// codecs, JPEG XR by jxrlib, GIF, BMP, icon, WebP, JPEG 2000, PSD, TGA, SGI and OpenEXR by our encoders, an
// Apple icon and run-length TGA and SGI files by the test builders.
#pragma once

#include "ImageFixtures.h"

#include <vector>

std::vector<Bytes> ImageReaderSamples();
