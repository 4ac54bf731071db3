/*
 * Formats numbers with std::to_chars at precision 6, which does not depend on the locale, and
 * writes whole strings to a stream, reporting a short write as false.
 */
#include "pagetext/XTextFormat.h"

#include "output/XOutputStream.h"

#include <charconv>
#include <cstdint>

namespace {

void AppendNumber(std::string &out, double value, std::chars_format format) {
    // 400 characters are enough for the fixed form of the largest double, which has 309 integer
    // digits plus sign, point and six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, 6);
    out.append(buffer, result.ptr);
}

} // namespace

void XTextAppendFixed(std::string &out, double value) {
    AppendNumber(out, value, std::chars_format::fixed);
}

void XTextAppendGeneral(std::string &out, double value) {
    AppendNumber(out, value, std::chars_format::general);
}

bool XTextWrite(XOutputStream &stream, const std::string &text) {
    const auto length = static_cast<int64_t>(text.size());
    return stream.Write(text.data(), length) == length;
}
