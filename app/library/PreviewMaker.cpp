/*
 * Renders the first page of a PDF with Poppler, scaled to fit a box, for requests held newest
 * first in a bounded deque shared under m_Lock. Normally a worker thread in Loop waits on m_Wake
 * and takes the front job. If that thread cannot start, each Request queues a MakeNext call on the
 * object's thread instead. The destructor sets m_Stop and empties the queue before waking and
 * joining the worker.
 */
#include "library/PreviewMaker.h"

#include "WorkerThreads.h"

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

// Requests beyond this many are dropped oldest first: they scrolled out of view long ago.
constexpr size_t kMaximumQueued = 256;

QImage RenderFirstPage(const QString &pdfPath, QSize box) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    std::unique_ptr<Poppler::Page> page = document->page(0);
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.isEmpty())
        return {};
    // For example, a 612 by 792 point page in a 200 by 200 box gives scale min(0.327, 0.2525) =
    // 0.2525, rendered at about 18.2 dpi to roughly 155 by 200 pixels.
    const double scale = std::min(box.width() / points.width(), box.height() / points.height());
    return page->renderToImage(72.0 * scale, 72.0 * scale);
}

} // namespace

PreviewMaker::PreviewMaker(QObject *parent) : QObject(parent) {
    // When the worker cannot start, m_NoThread switches Request to queued MakeNext calls.
    m_NoThread = !StartWorkerThread(m_Thread, [this] { Loop(); });
}

PreviewMaker::~PreviewMaker() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void PreviewMaker::Request(const QString &key, const QString &pdfPath, QSize box) {
    if (box.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // New requests go to the front; past 256, the oldest request at the back is dropped.
        m_Queue.push_front(Job{key, pdfPath, box});
        if (m_Queue.size() > kMaximumQueued)
            m_Queue.pop_back();
    }
    if (m_NoThread)
        QMetaObject::invokeMethod(this, &PreviewMaker::MakeNext, Qt::QueuedConnection);
    m_Wake.notify_all();
}

void PreviewMaker::MakeNext() {
    Job job;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Queue.empty())
            return;
        job = m_Queue.front();
        m_Queue.pop_front();
    }
    emit previewMade(job.key, RenderFirstPage(job.pdfPath, job.box));
}

void PreviewMaker::Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Queue.clear();
}

void PreviewMaker::Loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            // The predicate guards against spurious wakeups and also ends the wait on stop.
            m_Wake.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Stop)
                return;
            job = m_Queue.front();
            m_Queue.pop_front();
        }
        // Rendering runs outside the lock, so requests can still be queued meanwhile.
        emit previewMade(job.key, RenderFirstPage(job.pdfPath, job.box));
    }
}
