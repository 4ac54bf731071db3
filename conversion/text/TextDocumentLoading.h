// Reading a text document into a QTextDocument: plain text, HTML and Markdown by Qt itself, the office
// formats (RTF, RTFD, Word, OpenDocument and kin) as HTML made by a headless LibreOffice child.
#pragma once

#include <QTextDocument>

#include <cstdint>
#include <filesystem>

class OfficeConversion;

// Documents larger than this are not read.
inline constexpr uint64_t kTextDocumentByteBudget = 64ull << 20;

enum class TextDocumentKind { Plain, HTML, Markdown, Office };

// The kind of a document from its name extension (any case); names Qt does not know as rich text and that
// are not office formats are plain text.
TextDocumentKind TextDocumentKindOfURL(const std::filesystem::path &url);

// Fills `document` from the file; office formats are converted by `office`, which must live as long as
// `document` is laid out or printed (pictures are read from its work folder). False when the file, or its
// conversion, cannot be read.
bool LoadTextDocument(QTextDocument &document, const std::filesystem::path &url, OfficeConversion &office);
