// Fonts of the fonts-dejavu-core package for the font tests, read whole into memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

inline constexpr const char *kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char *kDejaVuSansMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char *kDejaVuMathPath = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";

// Empty when the file cannot be read.
inline std::vector<std::uint8_t> ReadFontFile(const char *path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
