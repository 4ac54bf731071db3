#include "viewer/PageSizeReader.h"

#include <QTimer>

#include <poppler-qt6.h>

#include <utility>

namespace {

// The sizes read are handed over after this long, so the layout follows without relaying out per page.
constexpr auto kRunTime = std::chrono::milliseconds(100);
// Without a thread, the main thread reads sizes for this long between events.
constexpr auto kSliceTime = std::chrono::milliseconds(10);

} // namespace

QSizeF PageSizeReader::SizeOf(Poppler::Document &document, int page) {
    const std::unique_ptr<Poppler::Page> read = document.page(page);
    return read ? read->pageSizeF() : QSizeF(612, 792);
}

PageSizeReader::PageSizeReader(const QString &pdfPath, int firstPage, QObject *parent) : QObject(parent) {
    if (m_Thread.Start([pdfPath, firstPage, owner = this](WorkerThread::Link &link) {
            Read(pdfPath, firstPage, link, owner);
        }))
        return;
    m_Path = pdfPath;
    m_Next = firstPage;
    QTimer::singleShot(0, this, &PageSizeReader::ReadSlice);
}

void PageSizeReader::ReadSlice() {
    if (!m_Document) {
        // Opening is a slice of its own.
        m_Document = Poppler::Document::load(m_Path);
        if (!m_Document || m_Document->isLocked()) {
            m_Document.reset();
            emit sizesRead(m_Next, {});
            return;
        }
        m_RunBegan = std::chrono::steady_clock::now();
        QTimer::singleShot(0, this, &PageSizeReader::ReadSlice);
        return;
    }
    const int count = m_Document->numPages();
    const auto sliceBegan = std::chrono::steady_clock::now();
    while (m_Next < count && std::chrono::steady_clock::now() - sliceBegan < kSliceTime)
        m_Run.push_back(SizeOf(*m_Document, m_Next++));
    const bool done = m_Next >= count;
    if (done)
        m_Document.reset();
    else
        QTimer::singleShot(0, this, &PageSizeReader::ReadSlice);
    // Handed over last: the receiver may let the reader go.
    if (!m_Run.empty() && (done || std::chrono::steady_clock::now() - m_RunBegan >= kRunTime)) {
        const int first = m_Next - int(m_Run.size());
        m_RunBegan = std::chrono::steady_clock::now();
        emit sizesRead(first, std::exchange(m_Run, {}));
    }
}

PageSizeReader::~PageSizeReader() {
    m_Thread.Stop();
}

void PageSizeReader::Read(const QString &pdfPath, int firstPage, WorkerThread::Link &link,
                          PageSizeReader *owner) {
    // Handed to the reader on the main thread, which drops them once it has gone.
    auto handOver = [&link, owner](int first, std::vector<QSizeF> sizes) {
        link.ToOwner([&] {
            QMetaObject::invokeMethod(
                owner, [owner, first, sizes = std::move(sizes)] { emit owner->sizesRead(first, sizes); },
                Qt::QueuedConnection);
        });
    };
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (!document || document->isLocked()) {
        handOver(firstPage, {});
        return;
    }
    const int count = document->numPages();
    std::vector<QSizeF> run;
    int runStart = firstPage;
    auto runBegan = std::chrono::steady_clock::now();
    for (int index = firstPage; index < count && !link.Stopped(); ++index) {
        run.push_back(SizeOf(*document, index));
        if (std::chrono::steady_clock::now() - runBegan >= kRunTime) {
            handOver(runStart, std::exchange(run, {}));
            runStart = index + 1;
            runBegan = std::chrono::steady_clock::now();
        }
    }
    if (!run.empty())
        handOver(runStart, std::move(run));
}
