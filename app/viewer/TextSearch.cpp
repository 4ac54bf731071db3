#include "viewer/TextSearch.h"

#include <poppler-qt6.h>

#include <memory>

TextSearch::TextSearch(QObject *parent) : QObject(parent) {
    connect(this, &TextSearch::didEndFind, this, [this](quint64 search) {
        if (search == m_Search.load())
            m_Finding = false;
    });
    m_Thread = std::thread([this] { Loop(); });
}

TextSearch::~TextSearch() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
        m_Job.reset();
        ++m_Search;
    }
    m_Wake.notify_all();
    m_Thread.join();
}

void TextSearch::setDocument(const QString &pdfPath) {
    cancelFind();
    m_PDFPath = pdfPath;
}

void TextSearch::beginFind(const QString &text, bool ignoreCase) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Job = Job{m_PDFPath, text.normalized(QString::NormalizationForm_KD), ignoreCase, ++m_Search};
    }
    m_Finding = true;
    m_Wake.notify_all();
}

void TextSearch::cancelFind() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Job.reset();
    ++m_Search;
    m_Finding = false;
}

void TextSearch::Loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Wake.wait(lock, [this] { return m_Stop || m_Job; });
            if (m_Stop)
                return;
            job = *m_Job;
            m_Job.reset();
        }
        Run(job);
    }
}

namespace {

// The page's text from the first match on, line breaks made spaces.
QString Snippet(const Poppler::Page &page, const QString &text, bool ignoreCase) {
    QString pageText = page.text(QRectF());
    pageText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const qsizetype at = pageText.indexOf(text, 0, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return at < 0 ? text : pageText.mid(at, text.size() + TextSearch::kSnippetExtension);
}

} // namespace

void TextSearch::Run(const Job &job) {
    const auto current = [this, &job] { return m_Search.load() == job.search; };
    QMetaObject::invokeMethod(
        this, [this, job] { emit didBeginFind(job.search); }, Qt::QueuedConnection);
    std::unique_ptr<Poppler::Document> document;
    if (!job.pdfPath.isEmpty() && !job.text.isEmpty())
        document = Poppler::Document::load(job.pdfPath);
    if (document && !document->isLocked()) {
        const Poppler::Page::SearchFlags flags = job.ignoreCase
                                                     ? Poppler::Page::SearchFlags(Poppler::Page::IgnoreCase)
                                                     : Poppler::Page::NoSearchFlags;
        for (int index = 0; index < document->numPages() && current(); ++index) {
            const std::unique_ptr<Poppler::Page> page = document->page(index);
            if (!page)
                continue;
            PageMatches found;
            found.page = index;
            found.matches = page->search(job.text, flags);
            if (found.matches.isEmpty())
                continue;
            found.pageLabel = page->label().isEmpty() ? QString::number(index + 1) : page->label();
            found.snippet = Snippet(*page, job.text, job.ignoreCase);
            QMetaObject::invokeMethod(
                this, [this, search = job.search, found] { emit didFindPage(search, found); },
                Qt::QueuedConnection);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, search = job.search] { emit didEndFind(search); }, Qt::QueuedConnection);
}
