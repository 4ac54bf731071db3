// Text documents to PDF: each document laid out by Qt's text system in the text area of the paper and
// printed onto pages of the paper size with the margins; one PDF per document (empty pages removed) or all
// documents in one PDF. Plain text, HTML and Markdown are read by Qt; RTF, Word, OpenDocument and the other
// office formats are first turned into HTML by a headless LibreOffice child.
//
// The entries use Qt Gui on the calling thread: a QGuiApplication must exist (the offscreen platform
// serves where there is no display); without one they convert nothing and return false. The calling thread
// must be one Qt runs, the main thread or a QThread: the text layout starts timers, which a thread started
// otherwise cannot have (Qt refuses each with a warning).
#pragma once

#include "kit/ImageConversion.h"
#include "pdfwrite/PDFDocumentAttributes.h"

#include <QTextCharFormat>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// How long one text document or web page may take to load and print before it fails.
inline constexpr std::chrono::milliseconds kDocumentLoadTimeout = std::chrono::seconds(60);

// Why one text document gave no PDF.
enum class TextDocumentFailure {
    // It (or its office conversion) cannot be read.
    Unreadable,
    // It is larger than kTextDocumentByteBudget.
    TooLarge,
    // One of its paragraphs is too tall to lay out, or a text in tables too tall to cut into parts.
    TooLong,
    // Its load and print took longer than the load timeout.
    TimedOut,
    // No page was printed, or the PDF could not be written.
    NotPrinted,
};

// Told of each document that gave no PDF, with the cause; not of one whose conversion was cancelled.
using TextDocumentFailureHandler =
    std::function<void(const std::filesystem::path &document, TextDocumentFailure failure)>;

// One input of a text-to-PDF list.
struct TextToPDFSource {
    // The document; an entry without one is skipped.
    std::filesystem::path filePath;
};

struct TextToPDFConversionOptions {
    std::vector<TextToPDFSource> sourceURLs;
    // Folder (separate mode) or file (single mode).
    std::filesystem::path destinationURL;
    ProgressCallbackInfo progressCallback;
    // All documents into the one PDF file destinationURL.
    int8_t saveAsSinglePDF = 0;
    // Apply textAttributes to rich-text inputs too (plain text always gets them).
    int8_t applyTextAttributesToRichText = 0;
    // Paper size in points.
    double customPageWidth = 0;
    double customPageHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    // 1: landscape, the paper's width and height swapped.
    uint64_t orientation = 0;
    PDFDocumentAttributes pdfDocumentAttributes;
    // Merged over the whole text (font, colour and so on).
    QTextCharFormat textAttributes;
    // Per document, with its office conversion.
    std::chrono::milliseconds loadTimeout = kDocumentLoadTimeout;
    // Optional.
    TextDocumentFailureHandler failureHandler;
};

struct TextToPDFContext {
    std::vector<TextToPDFSource> sourceURLs;
    std::filesystem::path destinationURL;
    ProgressTarget *observer = nullptr;
    void (*progressSelector)(ProgressTarget *object, int64_t status) = nullptr;
    double paperWidth = 0;
    double paperHeight = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    uint64_t orientation = 0;
    PDFDocumentAttributes pdfDocumentAttributes;
    QTextCharFormat textAttributes;
    uint8_t applyTextAttributesToRichText = 0;
    uint8_t saveAsSinglePDF = 0;
    std::chrono::milliseconds loadTimeout = kDocumentLoadTimeout;
    TextDocumentFailureHandler failureHandler;
};

// The context of a run from the options.
void InitTextToPDFContext(TextToPDFContext &context, const TextToPDFConversionOptions &options);
// The same from single values; the list and destination are left empty.
void InitTextToPDFContext(TextToPDFContext &context, double paperWidth, double paperHeight, double leftMargin,
                          double rightMargin, double topMargin, double bottomMargin, uint64_t orientation,
                          const PDFDocumentAttributes &pdfDocumentAttributes,
                          const QTextCharFormat &textAttributes, uint8_t applyTextAttributesToRichText);

// False without options; otherwise the result of the single or separate conversion.
bool ConvertTextDocumentsToPDF(const TextToPDFConversionOptions *options);
// One PDF per document in the destination folder, named after the document (".pdf", or " N.pdf" when taken).
// Progress 3 before each entry; a cancellation stops with false. The result of the last entry; true for an
// empty list.
bool ConvertTextDocumentsToSeparatePDFs(TextToPDFContext &context);
// Every document's pages, in list order, in the one file destinationURL. Progress 3 before each entry, 6
// before the write and 7 after it. False when cancelled, when no page was made or the write fails.
bool ConvertTextDocumentsToSinglePDF(TextToPDFContext &context);
// One document into `target`, which is replaced only by a complete file. In separate mode empty pages are
// left out and the file is written with the PDF attributes; in single mode every page stays. False when the
// document (or its office conversion) cannot be read, when no page remains, or the write fails, and when
// the load and print take longer than loadTimeout or are cancelled (both asked between steps of the layout
// and before each page); the context's failure handler is told why, unless cancelled.
bool ConvertTextDocumentToPDF(TextToPDFContext &context, const std::filesystem::path &document,
                              const std::filesystem::path &target);
