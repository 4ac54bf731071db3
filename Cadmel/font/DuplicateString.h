// A zero-filled copy of a NUL-terminated string in a new array of its length plus one.
#pragma once

#include <memory>

// Null for a null text.
std::unique_ptr<char[]> DuplicateString(const char *text);
