// Reading and editing PDF objects written as text: top-level dictionary entries, references and arrays
// of references, as found in the uncompressed objects of a finished PDF.
#pragma once

#include <cstdint>
#include <initializer_list>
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

// One token of PDF syntax, [begin, end) of the text it was read from.
struct XPDFToken {
    enum Kind {
        kEnd,           // nothing but white space and comments up to the end of the text
        kRegular,       // a number or a keyword such as obj, R, stream, true
        kName,          // with its slash
        kLiteralString, // with its parentheses
        kHexString,     // with its angle brackets
        kDelimiter,     // "<<", ">>" or another single delimiter
    };
    Kind kind = kEnd;
    size_t begin = 0;
    size_t end = 0;
    // False when the text ends within the token, or right after a regular token or a name, so that more text
    // could make it longer or close it.
    bool whole = true;

    std::string_view Text(std::string_view text) const { return text.substr(begin, end - begin); }
};

// The token that follows the white space and comments at `at`. A literal string runs to the parenthesis
// that balances its first one, with escaped characters (a backslash and the byte after it) taken as they
// are; a hex string to the next '>'. Nothing within a string, a comment or a name is read as a keyword.
XPDFToken NextPDFToken(std::string_view text, size_t at);

// The first whole regular token from `at` on that is one of `keywords`; a token of kind kEnd when there is
// none before the end of the text or the first token the text cuts short.
XPDFToken FindPDFKeyword(std::string_view text, std::initializer_list<std::string_view> keywords,
                         size_t at = 0);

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
