// CCITT Group 4 fax data made in code through libtiff, for PDF images with CCITTFaxDecode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Group 4 coding of `height` rows of `width` pixels given as packed bits, each row starting on a
// byte, most significant bit first, 1 for black (the rows of a binary PBM file).
std::string Group4FaxData(std::string_view rows, uint32_t width, uint32_t height);
