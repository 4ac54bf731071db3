/*
 * Opens a PDF with Poppler and reads its title, its page count and the sizes of its first pages
 * into one OpenedPDF.
 */
#include "viewer/OpenedPDF.h"

#include "viewer/PageSizeReader.h"

#include <poppler-qt6.h>

#include <algorithm>

// Defined here, where Poppler::Document is complete, so the unique_ptr can delete it.
OpenedPDF::~OpenedPDF() = default;

std::unique_ptr<OpenedPDF> OpenedPDF::Open(const QString &path, int sizes) {
    auto opened = std::make_unique<OpenedPDF>();
    opened->path = path;
    opened->document = Poppler::Document::load(path);
    if (!opened->document || opened->document->isLocked())
        return nullptr;
    opened->pageCount = opened->document->numPages();
    if (opened->pageCount < 1)
        return nullptr;
    opened->title = opened->document->info(QStringLiteral("Title"));
    // Asking for 50 sizes of a 3-page PDF reads 3; a negative count reads none.
    const int read = std::clamp(sizes, 0, opened->pageCount);
    opened->firstSizes.reserve(size_t(read));
    for (int page = 0; page < read; ++page)
        opened->firstSizes.push_back(PageSizeReader::SizeOf(*opened->document, page));
    return opened;
}
