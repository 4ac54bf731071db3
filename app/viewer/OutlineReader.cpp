#include "viewer/OutlineReader.h"

#include <QVector>

#include <poppler-qt6.h>

#include <chrono>
#include <memory>

namespace {

// Pages found are handed over in batches of this many, or after this long.
constexpr size_t kBatchEntries = 256;
constexpr auto kBatchTime = std::chrono::milliseconds(30);

void Flatten(const QVector<Poppler::OutlineItem> &items, int parent, int depth,
             std::vector<Poppler::OutlineItem> &flat, std::vector<OutlineReader::Entry> &entries) {
    if (depth > OutlineReader::kMaximumDepth)
        return;
    for (const Poppler::OutlineItem &item : items) {
        const int index = int(entries.size());
        entries.push_back({item.name(), parent});
        flat.push_back(item);
        if (item.hasChildren())
            Flatten(item.children(), index, depth + 1, flat, entries);
    }
}

int PageOf(const Poppler::OutlineItem &item) {
    if (QSharedPointer<const Poppler::LinkDestination> destination = item.destination())
        return destination->pageNumber() - 1;
    return -1;
}

} // namespace

OutlineReader::OutlineReader(const QString &pdfPath, Sink sink) : m_Sink(std::move(sink)) {
    m_Thread = std::thread([this, pdfPath] { Read(pdfPath); });
}

OutlineReader::~OutlineReader() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Thread.join();
}

void OutlineReader::Prefer(int entry) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Preferred.push_back(entry);
}

int OutlineReader::TakePreferred(const std::vector<bool> &known) {
    std::lock_guard<std::mutex> lock(m_Lock);
    while (!m_Preferred.empty()) {
        const int entry = m_Preferred.back();
        m_Preferred.pop_back();
        if (entry >= 0 && size_t(entry) < known.size() && !known[size_t(entry)])
            return entry;
    }
    return -1;
}

void OutlineReader::Read(const QString &pdfPath) {
    std::vector<Poppler::OutlineItem> items;
    std::vector<Entry> entries;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (document && !document->isLocked())
        Flatten(document->outline(), -1, 0, items, entries);
    const size_t count = entries.size();
    m_Sink.entriesRead(std::move(entries));

    std::vector<bool> known(count, false);
    size_t next = 0;
    Pages batch;
    auto batchStart = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Stop)
                return;
        }
        int entry = TakePreferred(known);
        const bool preferred = entry >= 0;
        while (!preferred && next < count && known[next])
            ++next;
        if (!preferred) {
            if (next == count)
                break;
            entry = int(next);
        }
        known[size_t(entry)] = true;
        batch.emplace_back(entry, PageOf(items[size_t(entry)]));
        if (preferred || batch.size() >= kBatchEntries ||
            std::chrono::steady_clock::now() - batchStart >= kBatchTime) {
            m_Sink.pagesFound(std::exchange(batch, {}));
            batchStart = std::chrono::steady_clock::now();
        }
    }
    if (!batch.empty())
        m_Sink.pagesFound(std::move(batch));
}
