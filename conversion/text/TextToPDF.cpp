/*
 * Converts a list of text documents into PDF, either one file per document or all of them in one
 * file. The entry point builds a TextToPDFContext from the options and picks the separate or
 * single loop. Each loop sends every source through ConvertTextDocumentToPDF, which loads the
 * document, merges the text attributes and prints to a temporary PDF through PrintTextDocument. It
 * then moves that print into place or rewrites only its non-blank pages. One deadline from
 * loadTimeout and the observer's cancellation make up the `stopped` check given to loading and
 * printing, and causes of failure go to the optional failure handler.
 */
#include "TextToPDF.h"

#include "TextDocumentLoading.h"
#include "TextDocumentPrinting.h"
#include "kit/KitPDFDocument.h"
#include "kit/MemoryShortage.h"
#include "kit/NewPDFFile.h"
#include "pdfread/BlankPDFPage.h"
#include "pdfwrite/ImagesToPDF.h"
#include "pdfwrite/PDFAssembly.h"
#include "process/OfficeConversion.h"

#include "FVUtil.h"
#include "stream/XSourceFileGuard.h"

#include <QGuiApplication>
#include <QTextCursor>

#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

ProgressCallbackInfo ProgressOf(const TextToPDFContext &context) {
    return {context.observer, context.progressSelector};
}

// This is positional aggregate initialisation, so the order must follow TextPaper's fields: width,
// height, left, right, top, bottom, orientation. If the two orders drift apart, values silently
// land in the wrong field.
TextPaper PaperOf(const TextToPDFContext &context) {
    return {context.paperWidth, context.paperHeight,  context.leftMargin, context.rightMargin,
            context.topMargin,  context.bottomMargin, context.orientation};
}

// A temporary file that goes when the object does.
class TemporaryFile {
public:
    // An empty path means no temporary file was obtained; callers check Path() and skip or fail.
    explicit TemporaryFile(std::optional<fs::path> path) : m_Path(std::move(path)) {}
    ~TemporaryFile() {
        // The error_code overload of remove keeps the destructor from throwing, and it ignores a
        // file that is already gone.
        std::error_code error;
        if (m_Path)
            fs::remove(*m_Path, error);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::optional<fs::path> &Path() const { return m_Path; }

private:
    std::optional<fs::path> m_Path;
};

// Which pages of the printed file hold something; empty when it cannot be read.
std::vector<bool> NonBlankPages(const fs::path &print) {
    const std::shared_ptr<KitPDFDocument> document = KitPDFDocument::Open(print);
    // A print that cannot be opened gives an empty vector, which WriteNonBlankPages treats as no
    // page kept.
    if (!document)
        return {};
    std::vector<bool> keep(static_cast<size_t>(document->PageCount()));
    for (int index = 0; index < document->PageCount(); ++index) {
        std::unique_ptr<poppler::page> page(document->Document().create_page(index));
        // A page that cannot be created counts as blank.
        keep[static_cast<size_t>(index)] = page && !IsBlankPDFPage(*page);
    }
    return keep;
}

// The printed pages that are not empty, written to the target with the PDF attributes.
bool WriteNonBlankPages(const TextToPDFContext &context, const fs::path &print, const fs::path &target) {
    const std::vector<bool> keep = NonBlankPages(print);
    // This is also false when every page is blank, so no empty PDF is written.
    if (std::find(keep.begin(), keep.end(), true) == keep.end())
        return false;
    PDFSource::Status status;
    const std::shared_ptr<PDFSource> source = PDFSource::OpenFile(print, {}, status);
    if (!source)
        return false;
    PDFAssembly assembly;
    return assembly.InsertPages(source, 0, 0, keep) > 0 &&
           assembly.Write(target, context.pdfDocumentAttributes);
}

} // namespace

void InitTextToPDFContext(TextToPDFContext &context, const TextToPDFConversionOptions &options) {
    // The value overload runs first because it resets the whole context; in the other order it
    // would wipe the fields set below.
    InitTextToPDFContext(context, options.customPageWidth, options.customPageHeight, options.leftMargin,
                         options.rightMargin, options.topMargin, options.bottomMargin, options.orientation,
                         options.pdfDocumentAttributes, options.textAttributes,
                         options.applyTextAttributesToRichText != 0);
    context.sourceURLs = options.sourceURLs;
    context.destinationURL = options.destinationURL;
    context.observer = options.progressCallback.object;
    context.progressSelector = options.progressCallback.selector;
    context.saveAsSinglePDF = options.saveAsSinglePDF != 0;
    context.loadTimeout = options.loadTimeout;
    context.failureHandler = options.failureHandler;
}

void InitTextToPDFContext(TextToPDFContext &context, double paperWidth, double paperHeight, double leftMargin,
                          double rightMargin, double topMargin, double bottomMargin, uint64_t orientation,
                          const PDFDocumentAttributes &pdfDocumentAttributes,
                          const QTextCharFormat &textAttributes, uint8_t applyTextAttributesToRichText) {
    // Every field is reset to the struct defaults, including the list, the handler and the
    // timeout.
    context = TextToPDFContext{};
    context.paperWidth = paperWidth;
    context.paperHeight = paperHeight;
    context.leftMargin = leftMargin;
    context.rightMargin = rightMargin;
    context.topMargin = topMargin;
    context.bottomMargin = bottomMargin;
    context.orientation = orientation;
    context.pdfDocumentAttributes = pdfDocumentAttributes;
    context.textAttributes = textAttributes;
    context.applyTextAttributesToRichText = applyTextAttributesToRichText;
}

bool ConvertTextDocumentToPDF(TextToPDFContext &context, const fs::path &document, const fs::path &target) {
    // Qt's text layout needs a GUI application. Without one the function returns false and the
    // failure handler is not told.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const TemporaryFile print(GetTemporaryURL());
    if (!print.Path())
        return false;
    // There is one deadline for load and print together, taken before loading starts.
    const auto deadline = std::chrono::steady_clock::now() + context.loadTimeout;
    const auto timedOut = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    ProgressTarget *observer = context.observer;
    const auto cancelled = [observer] { return observer && observer->IsConversionCancelled(); };
    const auto stopped = [cancelled, timedOut] { return cancelled() || timedOut(); };
    // The lambda always returns false, so each failure path can return it directly. Once the
    // deadline has passed, TimedOut replaces the given cause: an office conversion cut off by the
    // timeout is reported as TimedOut, not Unreadable.
    const auto fail = [&](TextDocumentFailure failure) {
        if (context.failureHandler && !cancelled())
            context.failureHandler(document, timedOut() ? TextDocumentFailure::TimedOut : failure);
        return false;
    };
    OfficeConversion office;
    office.timeout = context.loadTimeout;
    office.isCancelled = stopped;
    LocalTextDocument text;
    if (!LoadTextDocument(text, document, office))
        return fail(IsLargerThanTextBudget(document) ? TextDocumentFailure::TooLarge
                                                     : TextDocumentFailure::Unreadable);
    // The check is repeated here because loading alone can use up the budget.
    if (stopped())
        return fail(TextDocumentFailure::TimedOut);
    // Plain text always takes the attributes; rich text takes them only on request.
    // mergeCharFormat changes only the properties set in textAttributes, so the rest of a rich
    // text's formatting stays.
    if (TextDocumentKindOfURL(document) == TextDocumentKind::Plain || context.applyTextAttributesToRichText) {
        QTextCursor cursor(&text);
        cursor.select(QTextCursor::Document);
        cursor.mergeCharFormat(context.textAttributes);
    }
    switch (PrintTextDocument(text, PaperOf(context), *print.Path(), stopped)) {
    case PrintOutcome::Printed:
        break;
    case PrintOutcome::TooLong:
        return fail(TextDocumentFailure::TooLong);
    // Stopped covers both the deadline and cancellation; fail stays silent for a cancellation.
    case PrintOutcome::Stopped:
        return fail(TextDocumentFailure::TimedOut);
    case PrintOutcome::Failed:
        return fail(TextDocumentFailure::NotPrinted);
    }
    // In single mode the whole print is kept, blank pages included. In separate mode only the
    // non-blank pages are rewritten, with the PDF attributes.
    if (context.saveAsSinglePDF ? ReplaceFileAtURL(*print.Path(), target)
                                : WriteNonBlankPages(context, *print.Path(), target))
        return true;
    return fail(TextDocumentFailure::NotPrinted);
}

bool ConvertTextDocumentsToSeparatePDFs(TextToPDFContext &context) {
    // Separate mode makes each document drop its blank pages.
    context.saveAsSinglePDF = 0;
    bool result = true;
    for (const TextToPDFSource &source : context.sourceURLs) {
        if (source.filePath.empty())
            continue;
        ReportToPDFProgress(ProgressOf(context), kToPDFProgressEntry);
        // Each entry overwrites result, so if the first document fails and the second succeeds,
        // the function returns true.
        result = WriteNewPDFNamedAfter(context.destinationURL, source.filePath, [&](const fs::path &part) {
            return ConvertTextDocumentToPDF(context, source.filePath, part);
        });
        // Cancellation is checked after each entry, so it ends the loop before the next document
        // starts.
        if (ToPDFConversionCancelled(ProgressOf(context)))
            return false;
    }
    return result;
}

bool ConvertTextDocumentsToSinglePDF(TextToPDFContext &context) {
    // Single mode makes each part keep all its pages; the attributes are applied once, when the
    // combined file is written.
    context.saveAsSinglePDF = 1;
    PDFAssembly combined;
    for (const TextToPDFSource &source : context.sourceURLs) {
        if (source.filePath.empty())
            continue;
        const TemporaryFile part(GetTemporaryURL());
        if (!part.Path())
            continue;
        ReportToPDFProgress(ProgressOf(context), kToPDFProgressEntry);
        // A document that fails, or whose part cannot be opened, is simply left out; the handler
        // was already told of a failed conversion.
        if (ConvertTextDocumentToPDF(context, source.filePath, *part.Path())) {
            PDFSource::Status status;
            if (const std::shared_ptr<PDFSource> pages = PDFSource::OpenFile(*part.Path(), {}, status))
                combined.InsertPages(pages, combined.PageCount());
        }
        if (ToPDFConversionCancelled(ProgressOf(context)))
            return false;
    }
    // If no document gave a page, no file is written.
    if (combined.PageCount() == 0)
        return false;
    ReportToPDFProgress(ProgressOf(context), kToPDFProgressWriting);
    const bool written = combined.Write(context.destinationURL, context.pdfDocumentAttributes);
    ReportToPDFProgress(ProgressOf(context), kToPDFProgressWritten);
    return written;
}

bool ConvertTextDocumentsToPDF(const TextToPDFConversionOptions *options) {
    if (!options)
        return false;
    std::vector<fs::path> sources;
    for (const TextToPDFSource &source : options->sourceURLs)
        sources.push_back(source.filePath);
    const XSourceFileGuard guard(sources);
    TextToPDFContext context;
    InitTextToPDFContext(context, *options);
    // Only std::bad_alloc is caught here; any other exception reaches the caller.
    try {
        return context.saveAsSinglePDF ? ConvertTextDocumentsToSinglePDF(context)
                                       : ConvertTextDocumentsToSeparatePDFs(context);
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
}
