// Plain UTF-8 text encoded as the bytes of text document formats.
#pragma once

#include <string>
#include <string_view>

// UTF-16 little-endian after a byte-order mark.
std::string UTF16DocumentBytes(std::string_view text);
// RTF: one font, line ends as paragraph breaks.
std::string RTFDocumentBytes(std::string_view text);
// Office Open XML word-processing document (DOCX): one paragraph per line.
std::string DOCXDocumentBytes(std::string_view text);
// OpenDocument text (ODT): one paragraph per line.
std::string ODTDocumentBytes(std::string_view text);
