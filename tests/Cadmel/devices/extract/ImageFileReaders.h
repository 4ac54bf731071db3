// Reading written image files back with the reference libraries (libjpeg, OpenJPEG, libpng, libtiff) and
// a plain BMP header parse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

struct DecodedImage {
    int width = 0;
    int height = 0;
    // Samples per pixel as stored: 3 RGB, 4 RGBA (alpha as stored in the file).
    int channels = 0;
    std::vector<uint8_t> samples;
    // Dots per inch; 0 when the file holds none.
    double dpiX = 0;
    double dpiY = 0;
    // TIFF only.
    int tiffCompression = 0;
    int tiffExtraSample = -1;
};

std::optional<DecodedImage> ReadJPEGFile(const std::filesystem::path &path);
std::optional<DecodedImage> ReadJPEG2000File(const std::filesystem::path &path);
std::optional<DecodedImage> ReadPNGFile(const std::filesystem::path &path);
std::optional<DecodedImage> ReadTIFFFile(const std::filesystem::path &path);
std::optional<DecodedImage> ReadBMPFile(const std::filesystem::path &path);
