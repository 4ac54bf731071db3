// Reading a text document into a QTextDocument: plain text, HTML and Markdown by Qt itself, the office
// formats (RTF, RTFD, Word, OpenDocument and kin) as HTML made by a headless LibreOffice child. Only
// regular files are read, for the document and for the pictures it names.
#pragma once

#include <QTextDocument>

#include <cstdint>
#include <filesystem>

class OfficeConversion;

// Documents larger than this are not read.
inline constexpr uint64_t kTextDocumentByteBudget = 64ull << 20;
// HTML whose elements nest deeper than this is not read: Qt's import takes time that grows with the square
// of the depth (minutes for 100,000 levels).
inline constexpr int kTextDocumentMaxNesting = 512;

// A text document whose pictures and other resources come only from regular local files within the byte
// budget: a pipe or device named by <img src> could block the load or never end it.
class LocalTextDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

// True for a regular file larger than kTextDocumentByteBudget.
bool IsLargerThanTextBudget(const std::filesystem::path &url);

enum class TextDocumentKind { Plain, HTML, Markdown, Office };

// The kind of a document from its name extension (any case); names Qt does not know as rich text and that
// are not office formats are plain text.
TextDocumentKind TextDocumentKindOfURL(const std::filesystem::path &url);

// Fills `document` from the file; office formats are converted by `office`, which must live as long as
// `document` is laid out or printed (pictures are read from its work folder). False when the file, or its
// conversion, cannot be read, and for HTML nested deeper than kTextDocumentMaxNesting.
bool LoadTextDocument(LocalTextDocument &document, const std::filesystem::path &url,
                      OfficeConversion &office);
