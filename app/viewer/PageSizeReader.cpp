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
    m_Thread = std::thread([this, pdfPath, firstPage] { Read(pdfPath, firstPage); });
}

PageSizeReader::~PageSizeReader() {
    m_Stop.store(true);
    m_Thread.join();
}

void PageSizeReader::Read(const QString &pdfPath, int firstPage) {
    // Handed to this object on the main thread, which drops them once it has gone.
    auto handOver = [this](int first, std::vector<QSizeF> sizes) {
        QMetaObject::invokeMethod(
            this, [this, first, sizes = std::move(sizes)] { emit sizesRead(first, sizes); },
            Qt::QueuedConnection);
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
    for (int index = firstPage; index < count && !m_Stop.load(); ++index) {
        run.push_back(SizeOf(*document, index));
        if (std::chrono::steady_clock::now() - runBegan >= kRunTime) {
            handOver(runStart, std::exchange(run, {}));
            runStart = index + 1;
            runBegan = std::chrono::steady_clock::now();
        }
    }
    if (!run.empty() && !m_Stop.load())
        handOver(runStart, std::move(run));
}
