// Font obfuscation as XPS producers store embedded fonts.
#pragma once

#include <string>
#include <string_view>

// The font as a producer obfuscates it for a part whose file name holds the GUID: the 32 hexadecimal
// digits of the GUID give 16 key bytes, and the first 32 bytes of the font are XORed with them in reverse.
std::string ObfuscateFont(std::string font, std::string_view guid);
