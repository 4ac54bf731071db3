// CCITT Group 4 fax data made in code through libtiff, for PDF images with CCITTFaxDecode and for bilevel
// TIFF images.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Group 4 coding of `height` rows of `width` pixels given as packed bits, each row starting on a
// byte, most significant bit first, 1 for black (the rows of a binary PBM file).
std::string Group4FaxData(std::string_view rows, uint32_t width, uint32_t height);

// A whole TIFF file of the same rows, Group 4 coded in one strip, at `dpi` dots per inch.
std::string Group4FaxTIFF(std::string_view rows, uint32_t width, uint32_t height, float dpi);
