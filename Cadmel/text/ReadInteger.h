// Reading of a decimal integer from the front of a text, independent of the locale.
#pragma once

#include <string_view>

// Thrown, after the reason is printed, for a text that does not hold the value read from it.
inline constexpr int kTextInvalid = 0;

// Reads optional leading white space, an optional sign and decimal digits from `cursor`, moves the cursor
// past them and returns the value. Throws through `ThrowError`: ERANGE when the number does not fit a 64-bit
// integer, kTextInvalid when there are no digits or the value lies outside the signed 32-bit range.
int ReadInteger(std::string_view &cursor);
