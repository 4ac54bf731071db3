#include "font/DuplicateString.h"

#include <cstring>

std::unique_ptr<char[]> DuplicateString(const char *text) {
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), text, length);
    return copy;
}
