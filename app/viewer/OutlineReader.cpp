/*
 * Reads the outline on a WorkerThread. The thread opens the PDF and flattens its outline tree into
 * two matching vectors, the entries and their Poppler items, and hands the entries to the sink. It
 * then turns each item's destination into a PagePlace and hands these over in batches. Prefer
 * pushes entry indices into a mutex-guarded list. The thread holds that list through its own
 * shared_ptr, so the list outlives the reader. The loop takes the latest of these requests before
 * falling back to list order.
 */
#include "viewer/OutlineReader.h"

#include "viewer/DestinationPlace.h"

#include <QVector>

#include <poppler-qt6.h>

#include <chrono>
#include <memory>

namespace {

// Pages found are handed over in batches of this many, or after this long.
constexpr size_t kBatchEntries = 256;
constexpr auto kBatchTime = std::chrono::milliseconds(30);

// Walks in preorder: each item is pushed before its children, so a parent's index is always lower
// than its children's. Both vectors grow together, so an entry's index also indexes `flat`. Depths
// 0 to kMaximumDepth are kept. A stop leaves a partial list.
void Flatten(const QVector<Poppler::OutlineItem> &items, int parent, int depth,
             std::vector<Poppler::OutlineItem> &flat, std::vector<OutlineReader::Entry> &entries,
             const WorkerThread::Link &link) {
    if (depth > OutlineReader::kMaximumDepth)
        return;
    for (const Poppler::OutlineItem &item : items) {
        if (link.Stopped())
            return;
        const int index = int(entries.size());
        entries.push_back({item.name(), parent});
        flat.push_back(item);
        if (item.hasChildren())
            Flatten(item.children(), index, depth + 1, flat, entries, link);
    }
}

PagePlace PlaceOf(const Poppler::OutlineItem &item) {
    const QSharedPointer<const Poppler::LinkDestination> destination = item.destination();
    return destination ? PlaceOfDestination(*destination) : PagePlace{};
}

} // namespace

OutlineReader::OutlineReader(const QString &pdfPath, Sink sink) {
    m_Started =
        m_Thread.Start([pdfPath, sink = std::move(sink), preferred = m_Preferred](WorkerThread::Link &link) {
            Read(pdfPath, sink, *preferred, link);
        });
}

OutlineReader::~OutlineReader() {
    m_Thread.Stop();
}

void OutlineReader::Prefer(int entry) {
    std::lock_guard<std::mutex> lock(m_Preferred->lock);
    m_Preferred->entries.push_back(entry);
}

// Pops from the back, so the latest request wins; entries already known or out of range are thrown
// away on the way. For example, with {3, 7} waiting and 7 known, 7 is discarded and 3 returned.
int OutlineReader::Preferred::Take(const std::vector<bool> &known) {
    std::lock_guard<std::mutex> guard(lock);
    while (!entries.empty()) {
        const int entry = entries.back();
        entries.pop_back();
        if (entry >= 0 && size_t(entry) < known.size() && !known[size_t(entry)])
            return entry;
    }
    return -1;
}

void OutlineReader::Read(const QString &pdfPath, const Sink &sink, Preferred &preferred,
                         WorkerThread::Link &link) {
    std::vector<Poppler::OutlineItem> items;
    std::vector<Entry> entries;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (link.Stopped())
        return;
    if (document && !document->isLocked())
        Flatten(document->outline(), -1, 0, items, entries, link);
    const size_t count = entries.size();
    // The count is taken before `entries` is moved to the sink. A false return ends the reading
    // with nothing more sent.
    if (!link.ToOwner([&] { sink.entriesRead(std::move(entries)); }))
        return;

    std::vector<bool> known(count, false);
    size_t next = 0;
    Pages batch;
    auto batchStart = std::chrono::steady_clock::now();
    // `next` only moves forward over known entries, so each entry is resolved exactly once.
    // Preferred entries are marked known, and the in-order pass skips them. The loop ends when
    // `next` reaches the count.
    while (!link.Stopped()) {
        int entry = preferred.Take(known);
        const bool isPreferred = entry >= 0;
        while (!isPreferred && next < count && known[next])
            ++next;
        if (!isPreferred) {
            if (next == count)
                break;
            entry = int(next);
        }
        known[size_t(entry)] = true;
        batch.emplace_back(entry, PlaceOf(items[size_t(entry)]));
        // A preferred entry flushes the batch at once, together with the in-order entries gathered
        // so far. Otherwise the batch is flushed after 256 entries or 30 ms since the last
        // handover.
        if (isPreferred || batch.size() >= kBatchEntries ||
            std::chrono::steady_clock::now() - batchStart >= kBatchTime) {
            if (!link.ToOwner([&] { sink.pagesFound(std::exchange(batch, {})); }))
                return;
            batchStart = std::chrono::steady_clock::now();
        }
    }
    // Hands over the places gathered since the last flush.
    if (!batch.empty())
        link.ToOwner([&] { sink.pagesFound(std::move(batch)); });
}
