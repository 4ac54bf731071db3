/*
 * Extracts the text of a range of PDF pages with poppler and writes it as document files in the
 * options' destination folder. ConvertPDFToTextDocuments guards the source, opens it with
 * OpenPDFForText (which tries the password) and runs ExtractPDFText. That loop reports each page
 * and skips pages that PageTextHasText rejects. It then either writes each page through
 * WriteNamedText or joins the texts into one document written after the loop. WritePageText picks
 * the encoding for the format and writes through XSafeOutputFile, so a failed write leaves no
 * partial file; RTFD folders are built under a hidden name and then moved into place.
 */
#include "pdftotext/PDFToTextDocuments.h"

#include "kit/KitPDFDocument.h"
#include "pdftotext/TextDocumentFormats.h"
#include "process/OfficeConversion.h"

#include "FVUtil.h"
#include "XException.h"
#include "stream/WriteNewFile.h"
#include "stream/XSafeOutputFile.h"
#include "stream/XSourceFileGuard.h"
#include "text/UTF8.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Pages with at least this many UTF-16 units count as text whatever they hold.
constexpr size_t kMinimumTextLength = 20;

// True for the Unicode white-space characters (U+2000 to U+200A included) and for U+FFFC; a page
// made only of these does not count as text unless it reaches the length limit.
bool IsEmptyTextRune(int rune) {
    switch (rune) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFFFC:
        return true;
    default:
        return rune >= 0x2000 && rune <= 0x200A;
    }
}

// The stream's state after close reports a failed open, write or flush as false.
bool WriteBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    return static_cast<bool>(stream);
}

// The file replaces `url` only when it is whole.
bool WriteWholeFile(const fs::path &url, const std::string &bytes) {
    // The bytes go to the output's write path; a failed write discards that path, otherwise
    // Commit's result is the answer.
    XSafeOutputFile output;
    if (!output.TryOpen(url))
        return false;
    if (!WriteBytes(output.WritePath(), bytes)) {
        output.Discard();
        return false;
    }
    return output.Commit();
}

// A new empty hidden folder in `folder`, named as a safe output's temporary; empty when none can be made.
fs::path MakeHiddenFolder(const fs::path &folder, const std::string &name) {
    // A name that already exists is retried with a new temporary name, up to 16 times; any other
    // mkdir error ends at once with an empty path. The 0777 mode is reduced by the process umask.
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = folder / XSafeOutputFile::HiddenTemporaryName(name);
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// An RTFD document is a folder holding "TXT.rtf". The folder is made complete under a hidden name in
// `folder` and then moved to its place by `place`; false, leaving nothing, when either fails.
bool WriteRTFDFolder(const fs::path &folder, const std::string &name, const std::string &rtf,
                     const std::function<bool(const fs::path &)> &place) {
    const fs::path temporary = MakeHiddenFolder(folder, name);
    if (temporary.empty())
        return false;
    // place runs only after TXT.rtf is written; a failure of either removes the whole hidden
    // folder, and the error_code overload keeps remove_all from throwing.
    if (!WriteBytes(temporary / "TXT.rtf", rtf) || !place(temporary)) {
        std::error_code error;
        fs::remove_all(temporary, error);
        return false;
    }
    return true;
}

// A Word 97 document made by LibreOffice from our RTF.
bool WriteDOCFile(const fs::path &url, const std::string &text) {
    OfficeConversion office;
    // LibreOffice converts before the destination is touched, so a failed conversion leaves
    // nothing at url.
    if (office.ConvertBytes(RTFDocumentBytes(text), "rtf", "doc", "MS Word 97") != OfficeStatus::Converted)
        return false;
    XSafeOutputFile output;
    if (!output.TryOpen(url))
        return false;
    std::error_code error;
    // The converted file is copied onto the output's write path, which is discarded when the copy
    // fails.
    if (!fs::copy_file(office.OutputPath(), output.WritePath(), fs::copy_options::overwrite_existing,
                       error)) {
        output.Discard();
        return false;
    }
    return output.Commit();
}

// index is 0-based; a page poppler cannot create gives empty text, which PageTextHasText then
// rejects.
std::string PageText(poppler::document &document, int index) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page)
        return {};
    const poppler::byte_array bytes =
        page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// Digits of a non-negative count: 0 and 9 give 1, 10 gives 2, 250 gives 3.
int DecimalDigits(int64_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Pads the page number with zeros up to digits: "scan", 7 and 3 give "scan-007"; a number longer
// than digits is kept whole.
std::string PageFileName(const std::string &baseName, int64_t page, int digits) {
    std::string number = std::to_string(page);
    if (static_cast<int>(number.size()) < digits)
        number.insert(0, static_cast<size_t>(digits) - number.size(), '0');
    return baseName + "-" + number;
}

bool WriteNamedText(const PDFToTextConversionOptions &options, const std::string &name,
                    const std::string &text) {
    // An RTFD folder goes through MoveToNewFileURL, other formats through WriteNewFile, which
    // hands WritePageText a path to fill; an empty path from either counts as failure.
    if (options.outputFormat == kPDFTextRTFD)
        return WriteRTFDFolder(
            options.destinationURL, name, RTFDocumentBytes(text), [&](const fs::path &folder) {
                return !MoveToNewFileURL(folder, options.destinationURL, name, options.fileExtension).empty();
            });
    return !WriteNewFile(options.destinationURL, name, options.fileExtension, [&](const fs::path &part) {
                return WritePageText(text, part, options.outputFormat);
            }).empty();
}

} // namespace

bool PageTextHasText(const std::string &text) {
    // Counts UTF-16 units, so a character beyond U+FFFF adds 2. "  \n" is 3 units of white space
    // and has no text, while one visible character, or 20 units of spaces, counts.
    size_t units = 0;
    bool nonEmpty = false;
    ForEachRune(text, [&](int rune) {
        units += rune >= 0x10000 && rune < 0x110000 ? 2 : 1;
        nonEmpty = nonEmpty || !IsEmptyTextRune(rune);
    });
    return units >= kMinimumTextLength || nonEmpty;
}

bool WritePageText(const std::string &text, const fs::path &url, uint32_t outputFormat) {
    switch (outputFormat) {
    case kPDFTextUTF8:
        // The UTF-8 text is written as it is, with no byte-order mark.
        return WriteWholeFile(url, text);
    case kPDFTextUTF16:
        return WriteWholeFile(url, UTF16DocumentBytes(text));
    case kPDFTextRTF:
        return WriteWholeFile(url, RTFDocumentBytes(text));
    case kPDFTextRTFD:
        // Onto an empty folder of that name, never onto a file or a folder with something in it.
        return WriteRTFDFolder(
            url.parent_path(), url.filename().string(), RTFDocumentBytes(text),
            [&](const fs::path &folder) { return ::rename(folder.c_str(), url.c_str()) == 0; });
    case kPDFTextDOC:
        return WriteDOCFile(url, text);
    case kPDFTextDOCX:
        return WriteWholeFile(url, DOCXDocumentBytes(text));
    case kPDFTextODT:
        return WriteWholeFile(url, ODTDocumentBytes(text));
    // An unknown format number writes nothing.
    default:
        return false;
    }
}

void OpenPDFForText(PDFTextConversion &conversion) {
    conversion.document = KitPDFDocument::Open(conversion.options.sourceURL);
    if (!conversion.document)
        XThrow(kPDFTextSourceUnreadable);
    // Unlock's result is not checked here; a password that fails leaves the document locked, which
    // ExtractPDFText reads as having no text.
    if (conversion.document->IsEncrypted() && conversion.document->IsLocked())
        conversion.document->Unlock(conversion.options.password);
}

bool ExtractPDFText(PDFTextConversion &conversion) {
    const PDFToTextConversionOptions &options = conversion.options;
    KitPDFDocument &document = *conversion.document;
    const int64_t count = document.PageCount();
    // Digits follow the document's page count, not the range: pages of a 12-page PDF are named
    // "-03" even when only pages 3 to 5 are written.
    const int digits = DecimalDigits(count);
    int64_t first = 1, last = count;
    // With 12 pages: type 1 with first 5 gives pages 5 to 5; type 2 with first 3 and last 0 gives
    // 3 to 12; a first page of 0 or 13 returns false before any page.
    if (options.pageRangeType == 1 || options.pageRangeType == 2) {
        if (options.firstPage < 1 || options.firstPage > count)
            return false;
        first = options.firstPage;
        last = options.pageRangeType == 1                           ? first
               : (options.lastPage < 1 || options.lastPage > count) ? count
                                                                    : options.lastPage;
    }
    const std::string baseName =
        options.baseName.empty() ? options.sourceURL.stem().string() : options.baseName;
    // A locked document gives no text.
    const bool readable = !document.IsLocked();
    const ProgressCallbackInfo &progress = options.progressCallback;
    bool written = false;
    bool anyText = false;
    std::string combined;
    for (int64_t page = first; page <= last; ++page) {
        // Cancellation is checked before each page; pages already written stay, and in combined
        // mode the text gathered so far is still written after the loop.
        if (progress.object && progress.object->IsConversionCancelled())
            break;
        if (progress.selector)
            progress.selector(progress.object, page);
        // A locked document still reports progress for every page of the range, but yields no
        // text, so the result is false.
        if (!readable)
            continue;
        const std::string text = PageText(document.Document(), static_cast<int>(page - 1));
        if (!PageTextHasText(text))
            continue;
        anyText = true;
        if (options.onePerPage) {
            // A range ending at page 1 gives a single file named without a page number.
            const std::string name = last == 1 ? baseName : PageFileName(baseName, page, digits);
            // The write comes before || so that every page is written even after one has
            // succeeded; written is true when any page's file was made.
            written = WriteNamedText(options, name, text) || written;
        } else {
            // Page texts are joined without any separator.
            combined += text;
        }
    }
    if (!options.onePerPage && anyText)
        written = WriteNamedText(options, baseName, combined);
    return written;
}

bool ConvertPDFToTextDocuments(const PDFToTextConversionOptions &options) {
    // The guard lives for the whole conversion; an exception thrown by OpenPDFForText passes to
    // the caller.
    const XSourceFileGuard source(options.sourceURL);
    PDFTextConversion conversion{options, nullptr};
    OpenPDFForText(conversion);
    return ExtractPDFText(conversion);
}
