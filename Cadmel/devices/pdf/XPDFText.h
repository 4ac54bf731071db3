// Texts and numbers made safe for PDF syntax and for cairo's tag attributes (the outline's positions).
// Every output is plain ASCII, so no text from a document can end a string early or inject PDF syntax.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool IsValidUTF8(std::string_view text);

// "<feff" + one lowercase 4-digit group per UTF-16 code unit + ">". Text that is not valid UTF-8 gives
// "<feff>".
std::string PDFUTF16HexString(std::string_view utf8);

// What stands between the parentheses of a PDF literal string: parentheses and backslashes are escaped,
// and bytes outside printable ASCII are written as 3-digit octal escapes, so a reader gets every byte back.
std::string PDFStringContent(std::string_view text);
// PDFStringContent in parentheses.
std::string PDFLiteralString(std::string_view text);

// A link's URI as the 7-bit ASCII a PDF URI is: its ASCII bytes as they are, every other character
// percent-encoded as its UTF-8 bytes ("%C3%A9" for U+00E9), a sequence that is not a well-formed character
// as U+FFFD's ("%EF%BF%BD").
std::string PDFURIText(std::string_view uri);

// The name a destination is known by inside the PDF: letters, digits, '.', '-' and '_' are kept, every
// other byte becomes '*' and two uppercase hex digits. The mapping is one-to-one, so links and
// destinations that use the same name still meet.
std::string PDFDestinationName(std::string_view name);

// A coordinate in fixed notation, independent of the locale: at most 4 decimals, clamped to the
// +-32767 range every PDF reader accepts.
std::string PDFNumber(double value);

// The time as a UTC PDF date: "D:YYYYMMDDHHmmSSZ".
std::string FormatPDFUTCDate(std::time_t time);
