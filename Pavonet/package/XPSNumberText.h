// Locale-independent readers of the numbers written in XPS markup and part names.
#pragma once

#include <cstdint>

// 0-15 for '0'-'9', 'A'-'F' and 'a'-'f'; 0 for any other character.
int HexDigitValue(int c);

// Reads the leading ASCII digits as an unsigned decimal number (0 when there are none; no sign; held at
// UINT64_MAX when larger) and returns the position after them.
const char *ParseDecimal(const char *text, uint64_t &value);

// Whether the character can be part of a number run: a digit, '+', '-', '.', 'E' or 'e'.
bool IsNumberCharacter(int c);

// The leading integer of the text as atoi reads it (white space, an optional sign, then digits; 0
// when there are none), held to the 32-bit range instead of overflowing.
int ParseXPSInteger(const char *text);

// allDigits is set when every character of the text is an ASCII digit (also for an empty text); the
// result is ParseXPSInteger of the text.
int ParseDigitsOnly(const char *text, bool &allDigits);

// Reads the leading run of number characters as a floating-point number and returns the position
// after the run. The value is stored when the run starts with a finite number (the longest prefix
// that forms one); an empty run, or one whose number overflows or underflows, leaves it alone.
const char *ParseNumberText(const char *text, double &value);
