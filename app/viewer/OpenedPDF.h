// A PDF opened for the page view: the document, its title and page count, and the sizes of its first pages.
// Opening a large PDF reads its cross-reference table and page tree, which takes a while; it may be done on
// any thread, so that the main thread only takes what was read.
#pragma once

#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

struct OpenedPDF {
    QString path;
    std::unique_ptr<Poppler::Document> document;
    QString title;
    int pageCount = 0;
    // The sizes in points of the first pages, as many as were asked for or the document has.
    std::vector<QSizeF> firstSizes;

    ~OpenedPDF();
    // Null when the file cannot be read as a PDF, is locked or has no pages.
    static std::unique_ptr<OpenedPDF> Open(const QString &path, int sizes);
};
