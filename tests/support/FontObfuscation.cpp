#include "FontObfuscation.h"

#include <cstdint>
#include <vector>

std::string ObfuscateFont(std::string font, std::string_view guid) {
    std::vector<int> digits;
    for (const char c : guid) {
        if (c >= '0' && c <= '9')
            digits.push_back(c - '0');
        else if (c >= 'A' && c <= 'F')
            digits.push_back(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digits.push_back(c - 'a' + 10);
    }
    uint8_t key[16];
    for (int j = 0; j < 16; ++j)
        key[j] = uint8_t(digits[size_t(2 * j)] * 16 + digits[size_t(2 * j + 1)]);
    for (size_t i = 0; i < 32 && i < font.size(); ++i)
        font[i] = char(uint8_t(font[i]) ^ key[15 - i % 16]);
    return font;
}
