// One item of Collections: an XPS file, the cached PDF made to show it, its page count and when it was
// added or last shown.
#pragma once

#include "core/CacheFileRecord.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

struct CollectionItem {
    QString xpsPath; // the item's identity
    QString pdfPath; // empty when the file was never shown
    // Kept when the PDF was committed; unset for a PDF recorded without one.
    CacheFileRecord pdfRecord;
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
