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
    m_Queue.Start([this, pdfPath] { Loop(pdfPath); });
}

PageContents::~PageContents() {
    m_Stopping.store(true);
    m_Queue.Stop();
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
    m_Queue.Replace([&](std::deque<int> &waiting) {
        for (int page : pages)
            if (page >= 0 && page != m_Reading && !m_Delivering.count(page) && !IsRead(page) &&
                std::find(waiting.begin(), waiting.end(), page) == waiting.end())
                waiting.push_back(page);
    });
}

std::shared_ptr<const PageLinks> PageContents::LinksNow(int page, Poppler::Document &document) {
    if (std::shared_ptr<const PageLinks> links = Links(page))
        return links;
    std::shared_ptr<const PageLinks> links;
    if (page >= 0 && page < document.numPages())
        if (const std::unique_ptr<Poppler::Page> pdfPage = document.page(page))
            links = std::make_shared<const PageLinks>(*pdfPage, document);
    if (!links)
        links = std::make_shared<const PageLinks>();
    Keep(page, links, nullptr);
    return links;
}

void PageContents::Keep(int page, std::shared_ptr<const PageLinks> links,
                        std::shared_ptr<const PageWords> words) {
    auto contents = std::make_unique<Contents>();
    if (Contents *kept = m_Cache.object(page))
        *contents = *kept;
    if (links)
        contents->links = std::move(links);
    if (words)
        contents->words = std::move(words);
    const qsizetype cost = 1 + (contents->links ? contents->links->count() : 0) +
                           (contents->words ? contents->words->count() : 0);
    // A page larger than the whole cache is kept alone rather than read again at every look.
    m_Cache.insert(page, contents.release(), std::min<qsizetype>(cost, kCacheCost));
}

bool PageContents::ShouldStop(const QVariant &contents) {
    return static_cast<PageContents *>(contents.value<void *>())->m_Stopping.load();
}

void PageContents::Loop(QString pdfPath) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    int index = -1;
    while (m_Queue.Take(index, [this](int page) { m_Reading = page; })) {
        // A page that cannot be read has no links and no words.
        std::unique_ptr<Poppler::Page> page;
        if (document && index >= 0 && index < document->numPages())
            page = document->page(index);
        auto links =
            page ? std::make_shared<const PageLinks>(*page, *document) : std::make_shared<const PageLinks>();
        QMetaObject::invokeMethod(
            this,
            [this, index, links] {
                Keep(index, links, nullptr);
                emit pageRead(index);
            },
            Qt::QueuedConnection);
        auto words = page ? std::make_shared<const PageWords>(*page, &PageContents::ShouldStop,
                                                              QVariant::fromValue(static_cast<void *>(this)))
                          : std::make_shared<const PageWords>();
        if (m_Stopping.load())
            return;
        m_Queue.Locked([this, index] {
            m_Reading = -1;
            m_Delivering.insert(index);
        });
        QMetaObject::invokeMethod(
            this,
            [this, index, words] {
                m_Queue.Locked([this, index] { m_Delivering.erase(index); });
                Keep(index, nullptr, words);
                emit pageRead(index);
            },
            Qt::QueuedConnection);
    }
}
