/*
 * Keeps each page's links and words in a QCache on the main thread. The cache is fed either by
 * Loop on a WorkerThread over its own Poppler document or, when no thread starts, by ReadWaiting
 * run as queued calls. Read fills the RequestQueue shared with the thread. The thread takes one
 * page at a time and posts its links first and its words afterwards. Keep merges each arrival into
 * the page's cache entry, and pageRead announces it. The queue, the stopping flag, the reading
 * page and the delivering set live in a shared_ptr, which the thread also holds.
 */
#include "viewer/PageContents.h"

#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <utility>

namespace {

// Words and links kept, all pages together.
constexpr int kCacheCost = 200000;

} // namespace

PageContents::PageContents(const QString &pdfPath, QObject *parent) : QObject(parent) {
    m_Cache.setMaxCost(kCacheCost);
    m_NoThread = !m_Thread.Start([pdfPath, shared = m_Shared, owner = this](WorkerThread::Link &link) {
        Loop(pdfPath, *shared, link, owner);
    });
    // Only the no-thread path needs the path; it opens the PDF on its first call.
    if (m_NoThread)
        m_Path = pdfPath;
}

PageContents::~PageContents() {
    // Set before the queue stops so that a words read in progress sees ShouldStop and ends early.
    // Loop then returns without posting those words.
    m_Shared->stopping.store(true);
    m_Shared->queue.Stop();
    m_Thread.Stop();
}

std::shared_ptr<const PageLinks> PageContents::Links(int page) const {
    const Contents *contents = m_Cache.object(page);
    return contents ? contents->links : nullptr;
}

std::shared_ptr<const PageWords> PageContents::Words(int page) const {
    const Contents *contents = m_Cache.object(page);
    return contents ? contents->words : nullptr;
}

void PageContents::Read(const std::vector<int> &pages) {
    Shared &shared = *m_Shared;
    shared.queue.Replace([&](std::deque<int> &waiting) {
        // Under the queue's lock, skips negative pages, the page being read, pages whose words are
        // on their way, pages already read and pages already waiting. Without the first three
        // checks, a page whose results are still to arrive would be read twice, because IsRead
        // stays false until its words are kept.
        for (int page : pages)
            if (page >= 0 && page != shared.reading && !shared.delivering.count(page) && !IsRead(page) &&
                std::find(waiting.begin(), waiting.end(), page) == waiting.end())
                waiting.push_back(page);
    });
    // At most one queued call is outstanding at a time, however often Read is called.
    if (m_NoThread && !m_ReadPosted) {
        m_ReadPosted = true;
        QMetaObject::invokeMethod(this, &PageContents::ReadWaiting, Qt::QueuedConnection);
    }
}

void PageContents::ReadWaiting() {
    m_ReadPosted = false;
    int index = -1;
    // No thread takes from the queue here, so the take callback has nothing to record.
    if (!m_Shared->queue.TryTake(index, [](int) {}))
        return;
    // `m_Opened` is set even when the load fails, so a PDF that cannot be opened is tried once
    // only.
    if (!std::exchange(m_Opened, true))
        m_Document = Poppler::Document::load(m_Path);
    std::unique_ptr<Poppler::Page> page;
    // Read queues only pages of 0 or more, so only the upper bound is checked here.
    if (m_Document && index < m_Document->numPages())
        page = m_Document->page(index);
    std::shared_ptr<const PageLinks> links = LinksOf(m_Document.get(), page.get());
    std::shared_ptr<const PageWords> words = WordsOf(page.get(), *m_Shared);
    // The next call is posted before the results are kept, so one page is read per turn of the
    // event loop. That next call returns at TryTake once the queue is empty.
    m_ReadPosted = true;
    QMetaObject::invokeMethod(this, &PageContents::ReadWaiting, Qt::QueuedConnection);
    Keep(index, std::move(links), std::move(words));
    emit pageRead(index);
}

std::shared_ptr<const PageLinks> PageContents::LinksOf(Poppler::Document *document, const Poppler::Page *page) {
    return page ? std::make_shared<const PageLinks>(*page, *document) : std::make_shared<const PageLinks>();
}

std::shared_ptr<const PageWords> PageContents::WordsOf(const Poppler::Page *page, Shared &shared) {
    return page ? std::make_shared<const PageWords>(*page, &PageContents::ShouldStop,
                                                    QVariant::fromValue(static_cast<void *>(&shared)))
                : std::make_shared<const PageWords>();
}

void PageContents::Keep(int page, std::shared_ptr<const PageLinks> links,
                        std::shared_ptr<const PageWords> words) {
    auto contents = std::make_unique<Contents>();
    // Links and words arrive in separate calls, so the entry kept so far is copied and only the
    // parts passed non-null are replaced.
    if (Contents *kept = m_Cache.object(page))
        *contents = *kept;
    if (links)
        contents->links = std::move(links);
    if (words)
        contents->words = std::move(words);
    // Cost is 1 plus the links and words held, so an empty page still costs 1. For example, 3
    // links and 400 words cost 404.
    const qsizetype cost = 1 + (contents->links ? contents->links->count() : 0) +
                           (contents->words ? contents->words->count() : 0);
    // A page larger than the whole cache is kept alone rather than read again at every look.
    m_Cache.insert(page, contents.release(), std::min<qsizetype>(cost, kCacheCost));
}

bool PageContents::ShouldStop(const QVariant &shared) {
    // The pointer is the Shared that WordsOf put in the QVariant.
    return static_cast<Shared *>(shared.value<void *>())->stopping.load();
}

void PageContents::Loop(const QString &pdfPath, Shared &shared, WorkerThread::Link &link,
                        PageContents *owner) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    int index = -1;
    // The callback records the page taken as `reading`. Take returns false once the queue is
    // stopped, which ends the loop.
    while (shared.queue.Take(index, [&shared](int page) { shared.reading = page; })) {
        // A page that cannot be read has no links and no words.
        std::unique_ptr<Poppler::Page> page;
        if (document && index >= 0 && index < document->numPages())
            page = document->page(index);
        std::shared_ptr<const PageLinks> links = LinksOf(document.get(), page.get());
        // Links are posted as soon as they are found, so they reach the cache before the slower
        // words.
        link.ToOwner([&] {
            QMetaObject::invokeMethod(
                owner,
                [owner, index, links] {
                    owner->Keep(index, links, nullptr);
                    emit owner->pageRead(index);
                },
                Qt::QueuedConnection);
        });
        std::shared_ptr<const PageWords> words = WordsOf(page.get(), shared);
        // When stopping, the words may be cut short, so they are not posted.
        if (shared.stopping.load())
            return;
        // Clearing `reading` and adding to `delivering` in one locked step means Read never sees
        // the page as unread with its words still on their way.
        shared.queue.Locked([&shared, index] {
            shared.reading = -1;
            shared.delivering.insert(index);
        });
        link.ToOwner([&] {
            QMetaObject::invokeMethod(
                owner,
                [owner, index, words] {
                    // Removed from `delivering` in the same main-thread call that keeps the words,
                    // so Read finds the page in one set or the other.
                    owner->m_Shared->queue.Locked(
                        [owner, index] { owner->m_Shared->delivering.erase(index); });
                    owner->Keep(index, nullptr, words);
                    emit owner->pageRead(index);
                },
                Qt::QueuedConnection);
        });
    }
}
