// Searches the text of a PDF page by page on a thread of its own, over its own copy of the document. Each
// page with matches is reported with its matches and the snippet of its first; a new search, or
// destroying the object, cancels the running one. Destroying it does not wait for the thread, which may
// still be opening the PDF: nothing is reported from then on.
#pragma once

#include "viewer/WorkerThread.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

struct PageMatches {
    int page = -1;         // 0-based
    QString pageLabel;     // the page's label, its number when it has none
    QList<QRectF> matches; // in points, origin at the top left
    QString snippet;       // plain text from the first match on, line breaks made spaces
};

class TextSearch : public QObject {
    Q_OBJECT

public:
    explicit TextSearch(QObject *parent = nullptr);
    ~TextSearch() override;

    // The PDF searched from now on; cancels a running search.
    void setDocument(const QString &pdfPath);
    // Starts a search for the text (made NFKD first); cancels the one running.
    void beginFind(const QString &text, bool ignoreCase);
    void cancelFind();
    bool isFinding() const { return m_Finding; }

    // Characters of page text the snippet keeps after the match.
    static constexpr int kSnippetExtension = 128;

signals:
    // Queued to the thread of the object; `search` counts the searches begun.
    void didBeginFind(quint64 search);
    void didFindPage(quint64 search, const PageMatches &matches);
    void didEndFind(quint64 search);

private:
    struct Job {
        QString pdfPath;
        QString text;
        bool ignoreCase = false;
        quint64 search = 0;
    };
    // What the search thread shares with the object.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::optional<Job> job; // under the lock
        bool stop = false;      // under the lock
        std::atomic<quint64> search{0};
    };
    static void Loop(Shared &shared, WorkerThread::Link &link, TextSearch *owner);
    static void Run(const Job &job, const Shared &shared, WorkerThread::Link &link, TextSearch *owner);

    QString m_PDFPath;
    bool m_Finding = false; // main thread
    std::shared_ptr<Shared> m_Shared = std::make_shared<Shared>();
    WorkerThread m_Thread;
};
