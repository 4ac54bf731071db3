/*
 * Converts a list of mixed inputs (text documents, web pages, PDFs and images) into PDF, either
 * one PDF per entry or all entries combined into one document at the destination.
 * ConvertMixedFilesToPDF checks the options, holds a source guard over every input and chooses the
 * separate or single path; an allocation failure becomes a noted memory shortage and false. The
 * separate path hands each entry to ConvertEntry through WriteNewPDFNamedAfter, which supplies the
 * output path. The single path prints text and web entries to a temporary PDF, keeps only their
 * non-blank pages, and appends everything to one PDFAssembly with an optional outline. Both paths
 * report progress per entry and return false once cancellation is seen after an entry.
 */
#include "MixedFilesToPDF.h"

#include "FVUtil.h"
#include "HTMLToPDF.h"
#include "TextToPDF.h"
#include "kit/DocumentTypes.h"
#include "kit/ImageFormatOfURL.h"
#include "kit/MemoryShortage.h"
#include "kit/NewPDFFile.h"
#include "kit/WriteDataFile.h"
#include "pdfread/BlankPDFPage.h"
#include "pdfwrite/ImagesToPDF.h"
#include "pdfwrite/PDFAssembly.h"
#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <array>
#include <new>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kDocumentTypeHTML = 3;

// Errors while checking, such as a denied permission, count as "does not exist" instead of
// throwing.
bool Exists(const fs::path &url) {
    std::error_code error;
    return fs::exists(url, error);
}

// Removal is best effort: a missing or locked file leaves no error behind.
void RemoveFile(const fs::path &url) {
    std::error_code ignored;
    fs::remove(url, ignored);
}

// The rotation added to a PDF's pages: angles outside -270..270 count as 0.
int64_t PageRotation(const MixedFileSource &entry) {
    // A missing angle and angles out of range both give 0, so 90 stays 90 and 360 becomes 0.
    const int64_t angle = entry.angle.value_or(0);
    return angle >= -270 && angle <= 270 ? angle : 0;
}

// The outline title is the file name without its extension, so "notes.txt" gives "notes".
std::string Label(const fs::path &url) {
    return url.stem().string();
}

// An images-to-PDF context with the options' image and paper settings (paper in whole points).
void InitImageContext(ImagesToPDFContext &context, const MixedFilesToPDFConversionOptions &options) {
    InitImagesToPDFContext(context);
    // The page sizes are truncated by the casts, so a width of 595.3 becomes 595.
    SetImagesToPDFValues(
        context, {}, options.imageQuality, options.imageFormat, options.colorMode, options.pageSizeMode,
        static_cast<uint64_t>(options.customPageWidth), static_cast<uint64_t>(options.customPageHeight),
        options.leftMargin, options.rightMargin, options.topMargin, options.bottomMargin,
        static_cast<int64_t>(options.orientation), options.scalePercent, options.maxResolution,
        options.noHorizontalPadding, options.noVerticalPadding, options.pdfDocumentAttributes);
    SetImagesToPDFProgress(context, options.progressCallback);
}

void InitTextContext(TextToPDFContext &context, const MixedFilesToPDFConversionOptions &options,
                     bool single) {
    InitTextToPDFContext(context, options.customPageWidth, options.customPageHeight, options.leftMargin,
                         options.rightMargin, options.topMargin, options.bottomMargin, options.orientation,
                         options.pdfDocumentAttributes, options.textAttributes,
                         options.applyTextAttributesToRichText);
    // The single path passes true and the separate path passes false.
    context.saveAsSinglePDF = single;
    context.loadTimeout = options.loadTimeout;
}

// An HTMLToPDF on the options' paper printing into `target`.
bool PrintWebPage(const MixedFilesToPDFConversionOptions &options, const PDFDocumentAttributes &attributes,
                  const fs::path &page, const fs::path &target) {
    // Each call builds its own HTMLToPDF, so every page gets its own web page and profile, and
    // they are torn down when `printer` leaves scope. SaveAsPDF returns false when called on the
    // main thread.
    HTMLToPDF printer;
    printer.Init(options.orientation, attributes, options.customPageWidth, options.customPageHeight,
                 options.leftMargin, options.rightMargin, options.topMargin, options.bottomMargin);
    printer.SetProgressCallbackInfo(options.progressCallback);
    printer.SetLoadTimeout(options.loadTimeout);
    printer.SetTempDestinationURL(target);
    return printer.SaveAsPDF(page);
}

// A PDF input whose pages may be used: opened, and unlocked and printable when encrypted; null otherwise.
std::shared_ptr<PDFSource> OpenPDFInput(const MixedFileSource &entry, bool &readable) {
    // `readable` only says whether the status was Unreadable, so a source that comes back null
    // with another status still counts as readable.
    PDFSource::Status status = PDFSource::Status::Unreadable;
    std::shared_ptr<PDFSource> source = PDFSource::OpenFile(entry.filePath, entry.password, status);
    readable = status != PDFSource::Status::Unreadable;
    return source;
}

bool ConvertPDFEntry(const MixedFileSource &entry, const fs::path &output,
                     const PDFDocumentAttributes &attributes) {
    bool readable = false;
    const std::shared_ptr<PDFSource> source = OpenPDFInput(entry, readable);
    // Only an unreadable file fails the entry; a readable file with no usable source falls through
    // to the copy below.
    if (!readable)
        return false;
    if (source && source->PageCount() > 0) {
        PDFAssembly document;
        document.InsertPages(source, 0, PageRotation(entry));
        if (document.Write(output, attributes))
            return true;
    }
    // Locked, empty or unwritable: the file goes through as it is.
    return CopyDataFile(entry.filePath, output);
}

bool ConvertImageEntry(const MixedFilesToPDFConversionOptions &options, const MixedFileSource &entry,
                       const fs::path &output) {
    ImagesToPDFContext context;
    InitImageContext(context, options);
    PDFAssembly document;
    int64_t pageIndex = 0;
    // The result stays false unless the image was added and written; the context is destroyed in
    // both cases.
    bool result = false;
    if (AddImageFileToPDF(context, entry.filePath, document, pageIndex, entry.angle))
        result = document.Write(output, options.pdfDocumentAttributes);
    DestroyImagesToPDFContext(context);
    return result;
}

// Whether the entry gives a file of its own: a PDF input that is missing, or an entry of no known type,
// gives none and leaves the result as it was.
bool GivesFile(const MixedFileSource &entry) {
    // In the separate path, only entries for which this is true can change the returned result.
    switch (entry.fileType) {
    case kMixedFileTextDocument:
    case kMixedFileWebPage:
    case kMixedFileImage:
        return true;
    case kMixedFilePDF:
        return Exists(entry.filePath);
    default:
        return false;
    }
}

// The entry's PDF written into `output`.
bool ConvertEntry(const MixedFilesToPDFConversionOptions &options, const MixedFileSource &entry,
                  const fs::path &output) {
    switch (entry.fileType) {
    case kMixedFileTextDocument: {
        TextToPDFContext context;
        InitTextContext(context, options, false);
        return ConvertTextDocumentToPDF(context, entry.filePath, output);
    }
    case kMixedFilePDF:
        return ConvertPDFEntry(entry, output, options.pdfDocumentAttributes);
    case kMixedFileWebPage:
        return PrintWebPage(options, options.pdfDocumentAttributes, entry.filePath, output);
    case kMixedFileImage:
        return ConvertImageEntry(options, entry, output);
    default:
        return false;
    }
}

} // namespace

bool IsWebFile(const fs::path &url) {
    // The type check runs first; the extension list is a fallback for files whose type is not
    // recognised.
    if (GetDocumentTypeForUTI(GetTypeIdentifierOfURL(url)) == kDocumentTypeHTML)
        return true;
    // extension() keeps the leading dot, so ".html" becomes "html" before the comparison.
    std::string extension = url.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    constexpr std::array<std::string_view, 9> kWebExtensions = {"html", "HTML", "htm", "HTM",  "svg",
                                                                "asp",  "aspx", "jsp", "xhtml"};
    // The comparison is case-sensitive: "html" and "HTML" match, but "Html" does not.
    for (std::string_view web : kWebExtensions)
        if (extension == web)
            return true;
    return false;
}

bool ConvertMixedFilesToPDF(const MixedFilesToPDFConversionOptions *options) {
    // Null options, an empty source list or an empty destination fail before any file is touched.
    if (!options || options->sourceURLs.empty() || options->destinationURL.empty())
        return false;
    std::vector<fs::path> sources;
    for (const MixedFileSource &source : options->sourceURLs)
        sources.push_back(source.filePath);
    // The guard stays alive for the whole conversion, including the catch below.
    const XSourceFileGuard guard(sources);
    try {
        return options->saveAsSinglePDF ? ConvertMixedFilesToSinglePDF(*options)
                                        : ConvertMixedFilesToSeparatePDFs(*options);
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return false;
    }
}

bool ConvertMixedFilesToSeparatePDFs(const MixedFilesToPDFConversionOptions &options) {
    // Each entry that gives a file overwrites `result`, so the last one decides. A failed entry
    // followed by a successful one returns true.
    bool result = false;
    for (const MixedFileSource &entry : options.sourceURLs) {
        ReportToPDFProgress(options.progressCallback, kToPDFProgressEntry);
        if (GivesFile(entry))
            result = WriteNewPDFNamedAfter(options.destinationURL, entry.filePath, [&](const fs::path &part) {
                return ConvertEntry(options, entry, part);
            });
        // Cancellation is checked only after an entry, so the entry under way always runs to its
        // end.
        if (ToPDFConversionCancelled(options.progressCallback))
            return false;
    }
    return result;
}

bool ConvertMixedFilesToSinglePDF(const MixedFilesToPDFConversionOptions &options) {
    PDFAssembly combined;
    // The position where the next pages are inserted; it grows by the number of pages each entry
    // adds.
    int64_t pageIndex = 0;
    std::vector<PDFOutlineItem> outline;
    for (const MixedFileSource &entry : options.sourceURLs) {
        ReportToPDFProgress(options.progressCallback, kToPDFProgressEntry);
        // Outline items point at this entry's first page in the combined document.
        const int64_t first = pageIndex;
        switch (entry.fileType) {
        case kMixedFileImage: {
            ImagesToPDFContext context;
            InitImageContext(context, options);
            if (AddImageFileToPDF(context, entry.filePath, combined, pageIndex, entry.angle) &&
                options.addOutlineEntries)
                outline.push_back({Label(entry.filePath), first, {}});
            DestroyImagesToPDFContext(context);
            break;
        }
        case kMixedFilePDF: {
            // A missing PDF input is skipped and adds nothing.
            if (!Exists(entry.filePath))
                break;
            bool readable = false;
            const std::shared_ptr<PDFSource> source = OpenPDFInput(entry, readable);
            // `readable` is not consulted here: a null or empty source is skipped either way.
            if (!source || source->PageCount() == 0)
                break;
            if (options.addOutlineEntries) {
                PDFOutlineItem item{Label(entry.filePath), first, source->Outline()};
                // The file's own entries keep their pages, now after those already combined.
                std::vector<PDFOutlineItem *> pending;
                for (PDFOutlineItem &child : item.children)
                    pending.push_back(&child);
                while (!pending.empty()) {
                    PDFOutlineItem *current = pending.back();
                    pending.pop_back();
                    // A negative index, meaning an item with no page, is left as it is. For
                    // example, a child on page 2 of a file inserted after 5 combined pages moves
                    // to 7.
                    if (current->pageIndex >= 0)
                        current->pageIndex += first;
                    for (PDFOutlineItem &child : current->children)
                        pending.push_back(&child);
                }
                outline.push_back(std::move(item));
            }
            // InsertPages returns the number of pages added, which moves the insertion position
            // on.
            pageIndex += combined.InsertPages(source, pageIndex, PageRotation(entry));
            break;
        }
        case kMixedFileTextDocument:
        case kMixedFileWebPage: {
            const std::optional<fs::path> temporary = GetTemporaryURL();
            // Without a temporary path the entry is skipped and does not fail the whole
            // conversion.
            if (!temporary)
                break;
            bool printed = false;
            if (entry.fileType == kMixedFileWebPage) {
                // Empty attributes here, because the combined document gets the options'
                // attributes when it is written.
                printed = PrintWebPage(options, {}, entry.filePath, *temporary);
            } else {
                TextToPDFContext context;
                InitTextContext(context, options, true);
                printed = ConvertTextDocumentToPDF(context, entry.filePath, *temporary);
            }
            if (printed && Exists(*temporary)) {
                PDFSource::Status status = PDFSource::Status::Unreadable;
                const std::shared_ptr<PDFSource> source = PDFSource::OpenFile(*temporary, {}, status);
                const std::vector<bool> keep = NonBlankPages(*temporary);
                // Only non-blank pages; a document without any adds nothing.
                const bool anyKept = !keep.empty() && std::find(keep.begin(), keep.end(), true) != keep.end();
                // With keep = {true, false, true}, two pages are inserted and `added` is 2.
                const int64_t added = anyKept ? combined.InsertPages(source, pageIndex, 0, keep) : 0;
                pageIndex += added;
                if (added > 0 && options.addOutlineEntries)
                    outline.push_back({Label(entry.filePath), first, {}});
            }
            // The temporary file is removed whether or not printing succeeded.
            RemoveFile(*temporary);
            break;
        }
        default:
            break;
        }
        if (ToPDFConversionCancelled(options.progressCallback))
            return false;
    }
    // When no entry added pages, no file is written and the result is false.
    if (combined.PageCount() == 0)
        return false;
    ReportToPDFProgress(options.progressCallback, kToPDFProgressWriting);
    // The outline is attached just before writing, so its page indices refer to the final order of
    // the pages.
    combined.outline = std::move(outline);
    const bool written = combined.Write(options.destinationURL, options.pdfDocumentAttributes);
    ReportToPDFProgress(options.progressCallback, kToPDFProgressWritten);
    return written;
}
