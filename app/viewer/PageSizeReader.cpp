#include "viewer/PageSizeReader.h"

#include <poppler-qt6.h>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// The sizes read are handed over after this long, so the layout follows without relaying out per page.
constexpr auto kRunTime = std::chrono::milliseconds(100);

} // namespace

QSizeF PageSizeReader::SizeOf(Poppler::Document &document, int page) {
    const std::unique_ptr<Poppler::Page> read = document.page(page);
    return read ? read->pageSizeF() : QSizeF(612, 792);
}

PageSizeReader::PageSizeReader(const QString &pdfPath, int firstPage, QObject *parent) : QObject(parent) {
    m_Thread.Start([pdfPath, firstPage, owner = this](WorkerThread::Link &link) {
        Read(pdfPath, firstPage, link, owner);
    });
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
