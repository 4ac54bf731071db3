// Reading and editing PDF objects written as text: top-level dictionary entries, references and arrays
// of references, as found in the uncompressed objects of a finished PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// PDF's character classes.
inline bool IsPDFWhite(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
inline bool IsPDFDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
inline bool IsPDFDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the top-level entry `key` (with its slash, e.g. "/Count") of the dictionary `dict`;
// nullopt when the text is not a dictionary or has no such entry.
std::optional<std::string_view> PDFDictionaryValue(std::string_view dict, std::string_view key);

// The dictionary with `key` set to `value`: the value of an existing top-level entry is replaced, else
// the entry is added at the end. nullopt when the text is not a dictionary.
std::optional<std::string> PDFDictionaryWithEntry(std::string_view dict, std::string_view key,
                                                  std::string_view value);

// The dictionary with only the last of its top-level entries of each key, which is the one readers use;
// nullopt when the text is not a dictionary or has no key twice.
std::optional<std::string> PDFDictionaryWithoutRepeatedKeys(std::string_view dict);

// "12 0 R" gives 12; nullopt for anything else.
std::optional<int32_t> PDFReferenceNumber(std::string_view value);

// "[3 0 R 7 0 R]" gives {3, 7}; nullopt when the text is not an array of references.
std::optional<std::vector<int32_t>> PDFReferenceArray(std::string_view array);

// A non-negative integer such as "42"; nullopt for anything else.
std::optional<int64_t> PDFUnsignedInteger(std::string_view value);
