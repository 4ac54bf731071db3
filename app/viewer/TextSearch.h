// Searches the text of a PDF on a thread of its own, over its own copy of the document: page by page, each
// page with matches reported with its matches and the snippet of its first; or for the one match after (or
// before) a place. A new search, or destroying the object, cancels the running one. Destroying it does not
// wait for the thread, which may still be opening the PDF: nothing is reported from then on. When the system
// refuses the thread, each search asks for it again and is said not to have started.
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

namespace Poppler {
class Document;
}

struct PageMatches {
    int page = -1;         // 0-based
    QString pageLabel;     // the page's label, its number when it has none
    QList<QRectF> matches; // in points, origin at the top left
    QString snippet;       // plain text from the first match on, line breaks made spaces
};

// A match: its page (0-based) and its rectangle in points, origin at the top left.
struct TextMatch {
    int page = -1;
    QRectF rect;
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
    // Starts a search for the first match of the text (made NFKD first) after `from` in reading order, or
    // before it when `backwards`; from the first page (the last) without `from`. Cancels the one running;
    // returns the number of the search, which didFindMatch answers.
    quint64 findFrom(const QString &text, bool ignoreCase, std::optional<TextMatch> from, bool backwards);
    void cancelFind();
    bool isFinding() const { return m_Finding; }

    // Characters of page text the snippet keeps after the match.
    static constexpr int kSnippetExtension = 128;

signals:
    // Queued to the thread of the object; `search` counts the searches begun.
    void didBeginFind(quint64 search);
    void didFindPage(quint64 search, const PageMatches &matches);
    void didEndFind(quint64 search);
    // The match a findFrom found; none when there is no match.
    void didFindMatch(quint64 search, const std::optional<TextMatch> &match);
    // The search could not start, the system refusing the thread it runs on; only while it is the latest.
    void didNotStart(quint64 search);

private:
    struct Job {
        QString pdfPath;
        // Counts the documents set, so that a PDF set again is read again.
        quint64 document = 0;
        QString text;
        bool ignoreCase = false;
        quint64 search = 0;
        // For findFrom: where the match is looked for from.
        bool oneMatch = false;
        std::optional<TextMatch> from;
        bool backwards = false;
    };
    // The PDF the thread has open, kept from one search to the next of the same document.
    struct OpenPDF;
    // What the search thread shares with the object.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::optional<Job> job; // under the lock
        quint64 document = 0;   // under the lock: the documents set so far
        bool stop = false;      // under the lock
        std::atomic<quint64> search{0};
    };
    static void Loop(Shared &shared, WorkerThread::Link &link, TextSearch *owner);
    static void Run(const Job &job, OpenPDF &open, const Shared &shared, WorkerThread::Link &link,
                    TextSearch *owner);
    static std::optional<TextMatch> FindOne(const Job &job, Poppler::Document &document,
                                            const Shared &shared);
    // Hands the job to the thread with the document and a new search number, which it returns.
    quint64 Begin(Job job);

    // Starts the thread unless it runs; false when the system refuses it.
    bool StartThread();

    QString m_PDFPath;
    bool m_Finding = false; // main thread
    bool m_ThreadRuns = false;
    std::shared_ptr<Shared> m_Shared = std::make_shared<Shared>();
    WorkerThread m_Thread;
};
