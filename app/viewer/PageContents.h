// The words and links of a PDF's pages for the page view: each page's are read once, on a thread of its own
// over its own copy of the document, and kept in a bounded cache that the main thread reads without waiting.
// When the system refuses the thread, the pages asked for are read on the main thread, one between events.
#pragma once

#include "viewer/PageLinks.h"
#include "viewer/PageWords.h"
#include "viewer/RequestQueue.h"
#include "viewer/WorkerThread.h"

#include <QCache>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <memory>
#include <set>
#include <vector>

namespace Poppler {
class Document;
class Page;
} // namespace Poppler

class PageContents : public QObject {
    Q_OBJECT

public:
    explicit PageContents(const QString &pdfPath, QObject *parent = nullptr);
    // Stops the page being read at once, without waiting for the thread, which may still be opening the
    // PDF: nothing comes in from then on.
    ~PageContents() override;

    // What has been read of a page; null until then.
    std::shared_ptr<const PageLinks> Links(int page) const;
    std::shared_ptr<const PageWords> Words(int page) const;
    bool IsRead(int page) const { return Links(page) && Words(page); }
    // Reads the pages given that are not read yet, in that order; they replace the pages asked for before
    // and not yet begun. Its links are read before its words, and each comes in with `pageRead`.
    void Read(const std::vector<int> &pages);

signals:
    // The links or the words of the page have come in.
    void pageRead(int page);

private:
    struct Contents {
        std::shared_ptr<const PageLinks> links;
        std::shared_ptr<const PageWords> words;
    };
    // What the reading thread shares with the object.
    struct Shared {
        RequestQueue<int> queue;
        std::atomic<bool> stopping{false};
        // Under the queue's lock: the page being read, and the pages read whose words are on their way to
        // the main thread.
        int reading = -1;
        std::set<int> delivering;
    };
    static void Loop(const QString &pdfPath, Shared &shared, WorkerThread::Link &link, PageContents *owner);
    // The page's links, then its words; none for a page that cannot be read.
    static std::shared_ptr<const PageLinks> LinksOf(Poppler::Document *document, const Poppler::Page *page);
    static std::shared_ptr<const PageWords> WordsOf(const Poppler::Page *page, Shared &shared);
    // Without a thread: reads the next page asked for on this thread, and asks to be called again.
    void ReadWaiting();
    static bool ShouldStop(const QVariant &shared);
    // Main thread.
    void Keep(int page, std::shared_ptr<const PageLinks> links, std::shared_ptr<const PageWords> words);

    // Main thread: pages read, their cost the number of words and links they hold.
    QCache<int, Contents> m_Cache;
    std::shared_ptr<Shared> m_Shared = std::make_shared<Shared>();
    WorkerThread m_Thread;
    // No thread could be started: the PDF is opened here at the first page asked for.
    bool m_NoThread = false;
    QString m_Path;
    std::unique_ptr<Poppler::Document> m_Document;
    bool m_Opened = false;
    bool m_ReadPosted = false;
};
