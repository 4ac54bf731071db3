// Reads the sizes of a PDF's pages on a thread of its own, over its own copy of the document, from a given
// page to the last, and hands them to the main thread in runs, in page order, as they are read. When the
// system refuses the thread, the sizes are read on the main thread, a short slice between events.
#pragma once

#include "viewer/WorkerThread.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

class PageSizeReader : public QObject {
    Q_OBJECT

public:
    PageSizeReader(const QString &pdfPath, int firstPage, QObject *parent = nullptr);
    // Stops the reading without waiting for the thread, which may still be opening the PDF: no sizes come
    // from then on.
    ~PageSizeReader() override;
    PageSizeReader(const PageSizeReader &) = delete;
    PageSizeReader &operator=(const PageSizeReader &) = delete;

    // The size of a page in points; a page that cannot be read counts as US Letter.
    static QSizeF SizeOf(Poppler::Document &document, int page);

signals:
    // On the main thread: the sizes in points of the pages from `firstPage` on; none when the PDF could not
    // be read again, so that no more come.
    void sizesRead(int firstPage, const std::vector<QSizeF> &sizes);

private:
    static void Read(const QString &pdfPath, int firstPage, WorkerThread::Link &link, PageSizeReader *owner);
    // Without a thread: opens the PDF, or reads the sizes of a slice of its pages, and asks to be called
    // again until the last page is read.
    void ReadSlice();

    WorkerThread m_Thread;
    // Without a thread: the PDF read, the next page, and the run not handed over yet.
    QString m_Path;
    std::unique_ptr<Poppler::Document> m_Document;
    int m_Next = 0;
    std::vector<QSizeF> m_Run;
    std::chrono::steady_clock::time_point m_RunBegan;
};
