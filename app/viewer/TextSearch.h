// Searches the text of a PDF page by page on a thread of its own, over its own copy of the document. Each
// page with matches is reported with its matches and the snippet of its first; a new search, or
// destroying the object, cancels the running one.
#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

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
    void Loop();
    void Run(const Job &job);

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::optional<Job> m_Job;
    QString m_PDFPath;
    std::atomic<quint64> m_Search{0};
    bool m_Stop = false;
    bool m_Finding = false; // main thread
    std::thread m_Thread;
};
