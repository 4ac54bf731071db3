/*
 * Runs text searches of a PDF with Poppler on a worker thread and reports back to the owning
 * object as queued calls on its thread. The owner and the thread share m_Shared: a lock, a wake
 * condition, the one waiting job, a stop flag, and counters for the search and the document. Each
 * Begin takes a new search number, while cancelling, replacing or destroying raises it again; the
 * thread stops once the number no longer matches, and receivers compare the numbers they get. A
 * full search reports its begin, each page with matches and its end; a one-match job reports a
 * single didFindMatch.
 */
#include "viewer/TextSearch.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <memory>

// Caches the PDF by path and document number, so the same path is read again after setDocument has
// raised the number. A locked PDF counts as unreadable.
struct TextSearch::OpenPDF {
    QString path;
    quint64 document = 0;
    std::unique_ptr<Poppler::Document> pdf;

    // The job's PDF, read once for all the searches of its document; null when it cannot be read.
    Poppler::Document *For(const Job &job) {
        if (job.pdfPath.isEmpty())
            return nullptr;
        if (path != job.pdfPath || document != job.document) {
            // The old document is released before the new one is loaded, so two are never held at
            // once.
            pdf.reset();
            path = job.pdfPath;
            document = job.document;
            pdf = Poppler::Document::load(job.pdfPath);
            if (pdf && pdf->isLocked())
                pdf.reset();
        }
        return pdf.get();
    }
};

TextSearch::TextSearch(QObject *parent) : QObject(parent) {
    // m_Finding is cleared only by the end or match of the latest search number, so a late end
    // from a cancelled search leaves a newer search marked as running.
    const auto ended = [this](quint64 search) {
        if (search == m_Shared->search.load())
            m_Finding = false;
    };
    connect(this, &TextSearch::didEndFind, this, ended);
    connect(this, &TextSearch::didFindMatch, this,
            [ended](quint64 search, const std::optional<TextMatch> &) { ended(search); });
    // If starting the thread fails here, Begin tries again through StartThread.
    StartThread();
}

bool TextSearch::StartThread() {
    // Once the thread runs it is not started again; after a failed start the next call retries.
    if (!m_ThreadRuns)
        m_ThreadRuns = m_Thread.Start(
            [shared = m_Shared, owner = this](WorkerThread::Link &link) { Loop(*shared, link, owner); });
    return m_ThreadRuns;
}

TextSearch::~TextSearch() {
    {
        // Stop, the dropped job and the new number are set under the lock before waking the
        // thread, so its wait condition sees them and a running search stops at its next page.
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
    {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        // A new document number alone satisfies the thread's wait condition, even with no job.
        ++m_Shared->document;
    }
    // The thread lets the PDF before go.
    m_Shared->wake.notify_all();
}

void TextSearch::beginFind(const QString &text, bool ignoreCase) {
    Job job;
    job.text = text;
    job.ignoreCase = ignoreCase;
    Begin(std::move(job));
}

quint64 TextSearch::findFrom(const QString &text, bool ignoreCase, std::optional<TextMatch> from,
                             bool backwards) {
    Job job;
    job.text = text;
    job.ignoreCase = ignoreCase;
    job.oneMatch = true;
    job.from = from;
    job.backwards = backwards;
    return Begin(std::move(job));
}

quint64 TextSearch::Begin(Job job) {
    job.pdfPath = m_PDFPath;
    // The text is put in compatibility decomposition (NFKD) before it reaches the thread.
    job.text = job.text.normalized(QString::NormalizationForm_KD);
    const bool runs = StartThread();
    quint64 search = 0;
    {
        std::lock_guard<std::mutex> lock(m_Shared->lock);
        job.document = m_Shared->document;
        // The number is taken under the lock, so a job and its number always match. A job set here
        // replaces any job not yet taken.
        job.search = search = ++m_Shared->search;
        if (runs)
            m_Shared->job = std::move(job);
    }
    if (!runs) {
        // Said once the caller has the search's number, as a search's end is.
        m_Finding = false;
        // Queued, so didNotStart arrives after the caller has stored the returned number
        // (SearchPane keeps findFrom's in m_Stepping). It is sent only if no newer search has
        // started meanwhile.
        QMetaObject::invokeMethod(
            this,
            [this, search] {
                if (search == m_Shared->search.load())
                    emit didNotStart(search);
            },
            Qt::QueuedConnection);
        return search;
    }
    m_Finding = true;
    m_Shared->wake.notify_all();
    return search;
}

void TextSearch::cancelFind() {
    std::lock_guard<std::mutex> lock(m_Shared->lock);
    // A waiting job is dropped, and a running one sees the new number at its next page and stops.
    m_Shared->job.reset();
    ++m_Shared->search;
    m_Finding = false;
}

void TextSearch::Loop(Shared &shared, WorkerThread::Link &link, TextSearch *owner) {
    OpenPDF open;
    for (;;) {
        Job job;
        // The PDF of a document set before, which goes once the lock is let go.
        std::unique_ptr<Poppler::Document> gone;
        {
            std::unique_lock<std::mutex> lock(shared.lock);
            // Wakes on stop, on a new job or when the document number differs from that of the PDF
            // held.
            shared.wake.wait(lock,
                             [&] { return shared.stop || shared.job || open.document != shared.document; });
            if (shared.stop)
                return;
            if (!shared.job) {
                // A document change without a job releases the PDF. `gone` is destroyed only after
                // the lock has been let go, so freeing the PDF does not block the owner.
                gone = std::move(open.pdf);
                open.path.clear();
                open.document = shared.document;
                continue;
            }
            // The job is copied and cleared under the lock, so a later Begin can queue the next
            // job while this one runs.
            job = *shared.job;
            shared.job.reset();
        }
        Run(job, open, shared, link, owner);
    }
}

namespace {

// The page's text from the first match on, line breaks made spaces.
QString Snippet(const Poppler::Page &page, const QString &text, bool ignoreCase) {
    // Example: in page text "foo bar baz" with text "bar", the snippet starts at 4 and takes the
    // text's length plus kSnippetExtension characters. When indexOf does not find the text Poppler
    // matched, the text itself is the snippet.
    QString pageText = page.text(QRectF());
    pageText.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const qsizetype at = pageText.indexOf(text, 0, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return at < 0 ? text : pageText.mid(at, text.size() + TextSearch::kSnippetExtension);
}

Poppler::Page::SearchFlags Flags(bool ignoreCase) {
    return ignoreCase ? Poppler::Page::SearchFlags(Poppler::Page::IgnoreCase) : Poppler::Page::NoSearchFlags;
}

// Whether two rectangles of page points are the same match.
bool SameArea(const QRectF &a, const QRectF &b) {
    // Each edge may differ by less than half a point.
    constexpr double kTolerance = 0.5;
    return std::abs(a.left() - b.left()) < kTolerance && std::abs(a.top() - b.top()) < kTolerance &&
           std::abs(a.right() - b.right()) < kTolerance && std::abs(a.bottom() - b.bottom()) < kTolerance;
}

// Whether `a` comes before `b` in reading order: a higher line, or the same line further left.
bool ReadsBefore(const QRectF &a, const QRectF &b) {
    // Two rectangles are on the same line when their centres differ by less than half the smaller
    // height. Example: heights 10 and 12 with centres 100 and 103 differ by 3, less than 5, so the
    // left edges decide.
    if (std::abs(a.center().y() - b.center().y()) >= std::min(a.height(), b.height()) / 2)
        return a.center().y() < b.center().y();
    return a.left() < b.left();
}

} // namespace

std::optional<TextMatch> TextSearch::FindOne(const Job &job, Poppler::Document &document,
                                             const Shared &shared) {
    const std::optional<TextMatch> &from = job.from;
    const int pages = document.numPages();
    const int step = job.backwards ? -1 : 1;
    // The search starts on the page of `from` when it lies in the document, otherwise on the first
    // page, or the last when backwards; it never wraps past the end.
    int index = from && from->page >= 0 && from->page < pages ? from->page : (job.backwards ? pages - 1 : 0);
    for (; index >= 0 && index < pages && shared.search.load() == job.search; index += step) {
        const std::unique_ptr<Poppler::Page> page = document.page(index);
        if (!page)
            continue;
        QList<QRectF> matches = page->search(job.text, Flags(job.ignoreCase));
        // Reversed, so the first match that qualifies going backwards is the nearest one before
        // the place.
        if (job.backwards)
            std::reverse(matches.begin(), matches.end());
        bool passed = !from || index != from->page;
        for (const QRectF &match : matches) {
            if (!passed) {
                // Matches up to the place, and the place itself, lie behind.
                passed = SameArea(match, from->rect);
                // On the place's own page, matches before it in the search's direction are
                // skipped, and a match at the place marks the rest as passed. If the place is not
                // itself a match, the first match beyond it in reading order is taken.
                if (passed ||
                    (job.backwards ? !ReadsBefore(match, from->rect) : !ReadsBefore(from->rect, match)))
                    continue;
            }
            return TextMatch{index, match};
        }
    }
    return std::nullopt;
}

void TextSearch::Run(const Job &job, OpenPDF &open, const Shared &shared, WorkerThread::Link &link,
                     TextSearch *owner) {
    const auto current = [&shared, &job] { return shared.search.load() == job.search; };
    // Reported to the object on the main thread, which drops what comes once it has gone.
    const auto report = [&link, owner](auto step) {
        // Every report goes through the link to the owner as a call queued on the owner's thread.
        link.ToOwner([&] { QMetaObject::invokeMethod(owner, std::move(step), Qt::QueuedConnection); });
    };
    if (job.oneMatch) {
        // Empty text or an unreadable PDF still reports an empty match, so the receiver's wait for
        // an answer ends.
        Poppler::Document *document = job.text.isEmpty() ? nullptr : open.For(job);
        const std::optional<TextMatch> match = document ? FindOne(job, *document, shared) : std::nullopt;
        report([owner, search = job.search, match] { emit owner->didFindMatch(search, match); });
        return;
    }
    // Begin and end are reported even when the PDF cannot be read, so the receiver sees a search
    // with no pages.
    report([owner, search = job.search] { emit owner->didBeginFind(search); });
    if (Poppler::Document *document = job.text.isEmpty() ? nullptr : open.For(job)) {
        for (int index = 0; index < document->numPages() && current(); ++index) {
            const std::unique_ptr<Poppler::Page> page = document->page(index);
            if (!page)
                continue;
            PageMatches found;
            found.page = index;
            found.matches = page->search(job.text, Flags(job.ignoreCase));
            if (found.matches.isEmpty())
                continue;
            // A page without a label gets its 1-based index, so page 0 shows as "1".
            found.pageLabel = page->label().isEmpty() ? QString::number(index + 1) : page->label();
            found.snippet = Snippet(*page, job.text, job.ignoreCase);
            report([owner, search = job.search, found] { emit owner->didFindPage(search, found); });
        }
    }
    // The end is also reported when the search stopped early because its number changed.
    report([owner, search = job.search] { emit owner->didEndFind(search); });
}
