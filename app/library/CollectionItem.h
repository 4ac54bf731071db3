// One item of Collections: an XPS file, the cached PDF made to show it, its page count and when it was
// added or last shown.
#pragma once

#include "core/CacheFileRecord.h"
#include "core/SourceFileRecord.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>

struct CollectionItem {
    std::filesystem::path xpsPath; // the item's identity, as the file system names the file
    std::filesystem::path pdfPath; // empty when the file was never shown
    // Kept when the PDF was committed; unset for a PDF recorded without one.
    CacheFileRecord pdfRecord;
    // The XPS file as it was when the PDF was converted; unset for a PDF recorded without it.
    SourceFileRecord xpsRecord;
    int64_t pageCount = 0;
    QDateTime date; // invalid when unknown

    // The file name without its extension.
    QString imageTitle() const;
    // "N Page(s), size" (without the size when it cannot be read); empty for a page count of 0.
    QString imageSubtitle() const;
    // Whether the cached PDF exists, so the preview is its first page.
    bool HasPDF() const;
    // The generic icon's kind when there is no PDF: true for an "oxps" file.
    bool IsOpenXPS() const;
};
