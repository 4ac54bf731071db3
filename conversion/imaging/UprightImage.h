// Applying a stored EXIF orientation to the pixels, so that the image stands as it is meant to be seen.
#pragma once

#include "imageio/DecodedFileImage.h"

// The image turned and flipped as its orientation (1 to 8) says, with orientation 1; width and height
// (and the resolutions) trade places for orientations 5 to 8. Orientation 1 and values outside 1 to 8
// give the image itself, moved; otherwise the image given is released once its turned copy exists.
DecodedFileImage UprightImage(DecodedFileImage image);
