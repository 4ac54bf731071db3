// A 600-dpi scan of a Letter page made in code (5100 x 6600 pixels of black and white blocks), coded as a
// gray PNG, a Group 4 TIFF and a gray JPEG, for conversions of scanned pages.
#pragma once

#include "ImageFixtures.h"

#include <string>

struct ScanFixture {
    static constexpr int kWidth = 5100;
    static constexpr int kHeight = 6600;
    // Side of one block in scan pixels (one inch).
    static constexpr int kBlock = 600;

    // Whether block (bx, by) is black: a checkerboard whose top row is inverted from the sixth block on,
    // so that a flipped or turned image shows.
    static bool BlockIsBlack(int bx, int by);
    // Whether scan pixel (x, y) is black.
    static bool IsBlack(int x, int y) { return BlockIsBlack(x / kBlock, y / kBlock); }

    static Bytes GrayPNG();
    static Bytes Group4TIFF();
    static Bytes GrayJPEG();

    // Writes an XPS package of one Letter page filled by `image`, stored as the part `part`.
    static void WritePackage(const std::string &path, const char *part, const Bytes &image);
};
