#include "viewer/TextSearch.h"

#include <poppler-qt6.h>

#include <memory>

TextSearch::TextSearch(QObject *parent) : QObject(parent) {
    connect(this, &TextSearch::didEndFind, this, [this](quint64 search) {
        if (search == m_Shared->search.load())
            m_Finding = false;
    });
    m_Thread.Start(
        [shared = m_Shared, owner = this](WorkerThread::Link &link) { Loop(*shared, link, owner); });
}

TextSearch::~TextSearch() {
    {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        m_Shared->stop = true;
        m_Shared->job.reset();
        ++m_Shared->search;
    }
    m_Shared->wake.notify_all();
    m_Thread.Stop();
}

void TextSearch::setDocument(const QString &pdfPath) {
    cancelFind();
    m_PDFPath = pdfPath;
}

void TextSearch::beginFind(const QString &text, bool ignoreCase) {
    {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        m_Shared->job =
            Job{m_PDFPath, text.normalized(QString::NormalizationForm_KD), ignoreCase, ++m_Shared->search};
    }
    m_Finding = true;
    m_Shared->wake.notify_all();
}

void TextSearch::cancelFind() {
    std::lock_guard<std::mutex> lock(m_Shared->lock);
    m_Shared->job.reset();
    ++m_Shared->search;
    m_Finding = false;
}

void TextSearch::Loop(Shared &shared, WorkerThread::Link &link, TextSearch *owner) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared.lock);
            shared.wake.wait(lock, [&shared] { return shared.stop || shared.job; });
            if (shared.stop)
                return;
            job = *shared.job;
            shared.job.reset();
        }
        Run(job, shared, link, owner);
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

void TextSearch::Run(const Job &job, const Shared &shared, WorkerThread::Link &link, TextSearch *owner) {
    const auto current = [&shared, &job] { return shared.search.load() == job.search; };
    // Reported to the object on the main thread, which drops what comes once it has gone.
    const auto report = [&link, owner](auto step) {
        link.ToOwner([&] { QMetaObject::invokeMethod(owner, std::move(step), Qt::QueuedConnection); });
    };
    report([owner, search = job.search] { emit owner->didBeginFind(search); });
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
            report([owner, search = job.search, found] { emit owner->didFindPage(search, found); });
        }
    }
    report([owner, search = job.search] { emit owner->didEndFind(search); });
}
