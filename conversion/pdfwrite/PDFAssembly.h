// A PDF document being put together from the pages of other PDFs (files or bytes in memory) over qpdf:
// inserting pages at an index, page boxes and rotation, an outline, and writing the file so that a
// failure leaves the destination as it was.
#pragma once

#include "pdfwrite/PDFDocumentAttributes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QPDF;

// A box in PDF units: origin and size.
struct PDFBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// One outline entry pointing at a page of the assembly (-1: no destination).
struct PDFOutlineItem {
    std::string title;
    int64_t pageIndex = -1;
    std::vector<PDFOutlineItem> children;
};

// An opened source of pages. Kept alive by the assembly as long as pages copied from it are.
class PDFSource {
public:
    enum class Status { Opened, Unreadable, Locked };

    // A PDF file (a regular one: no pipe or device); `status` tells why none was made. An encrypted file
    // opens only when `password` (also when empty) unlocks it and it allows printing; otherwise the status
    // is Locked.
    static std::shared_ptr<PDFSource> OpenFile(const std::filesystem::path &url, const std::string &password,
                                               Status &status);
    // PDF bytes; null when they cannot be read.
    static std::shared_ptr<PDFSource> OpenBytes(const std::vector<uint8_t> &bytes);
    ~PDFSource();

    int64_t PageCount() const;
    // The source's own outline with page indexes of the source; empty without one.
    std::vector<PDFOutlineItem> Outline() const;
    QPDF &Document() const { return *m_PDF; }

private:
    PDFSource();
    std::unique_ptr<QPDF> m_PDF;
};

class PDFAssembly {
public:
    // An empty document.
    PDFAssembly();
    ~PDFAssembly();
    PDFAssembly(const PDFAssembly &) = delete;
    PDFAssembly &operator=(const PDFAssembly &) = delete;

    int64_t PageCount() const;
    // Copies the source's pages (those `keep` marks, every page when it is empty) before the page at
    // `index` (at the end when it is past the last), adding `rotation` degrees to each page's rotation
    // when it is a multiple of 90 (the sum is kept within -359..359). The number of pages inserted.
    int64_t InsertPages(const std::shared_ptr<PDFSource> &source, int64_t index, int64_t rotation = 0,
                        const std::vector<bool> &keep = {});
    // Removes `count` pages from `index` on (those that exist).
    void RemovePages(int64_t index, int64_t count);
    void SetPageBoxes(int64_t index, const PDFBox &mediaBox, const PDFBox &cropBox);
    // Moves what the page draws by (dx, dy) points.
    void MovePageContent(int64_t index, double dx, double dy);
    // The page's crop box (its media box when it has none).
    PDFBox CropBox(int64_t index) const;

    // Top-level entries written as the document's outline when not empty; each destination shows the top
    // left corner of its page's crop box height.
    std::vector<PDFOutlineItem> outline;

    // Writes the document to `url` through a temporary file beside it that then replaces it. False, with
    // `url` untouched and no temporary file left, when the write fails.
    bool Write(const std::filesystem::path &url, const PDFDocumentAttributes &attributes) const;

private:
    std::unique_ptr<QPDF> m_PDF;
    std::vector<std::shared_ptr<PDFSource>> m_Sources;
};

// The pages of the PDF file `pdf` written to `target` with the attributes (PDFAssembly::Write). False when
// the file cannot be read, has no pages or cannot be written.
bool RewritePDFFile(const std::filesystem::path &pdf, const std::filesystem::path &target,
                    const PDFDocumentAttributes &attributes);
