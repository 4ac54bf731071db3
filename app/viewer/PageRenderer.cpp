/*
 * Renders page images on a WorkerThread over one Poppler document or, without a thread, one
 * request per queued call on the main thread. Request places PageRenderRequests on the shared
 * RequestQueue. Loop takes one at a time, records it as `rendering`, and emits pageRendered or
 * pageRefused through the link. The atomic `drop` moves between three states, wanted, dropped and
 * stopped, so that Request can cancel a render in progress. Request moves wanted to dropped, and
 * ShouldStop, polled by Poppler while rendering, moves dropped to stopped. A repeated request can
 * restore wanted only before the render sees the drop.
 */
#include "viewer/PageRenderer.h"

#include <QVariant>

#include <poppler-qt6.h>

#include <memory>
#include <utility>

PageRenderer::PageRenderer(const QString &pdfPath, QObject *parent) : QObject(parent) {
    Start([pdfPath] { return Poppler::Document::load(pdfPath); });
}

PageRenderer::PageRenderer(std::unique_ptr<Poppler::Document> document, QObject *parent) : QObject(parent) {
    // Wrapping the unique_ptr in a shared_ptr makes the lambda copyable for std::function. The
    // document moves out on the first call.
    auto handed = std::make_shared<std::unique_ptr<Poppler::Document>>(std::move(document));
    Start([handed] { return std::move(*handed); });
}

PageRenderer::~PageRenderer() {
    // Set before the queue stops so that a render in progress sees ShouldStop and ends early.
    m_Shared->stopping.store(true);
    m_Shared->queue.Stop();
    m_Thread.Stop();
}

void PageRenderer::Start(std::function<std::unique_ptr<Poppler::Document>()> open) {
    // `open` runs on the thread, so loading the PDF happens off the main thread. Without a thread
    // it is kept and run at the first render.
    m_NoThread = !m_Thread.Start([open, shared = m_Shared, owner = this](WorkerThread::Link &link) {
        Loop(open(), *shared, link, owner);
    });
    if (m_NoThread)
        m_Open = std::move(open);
}

void PageRenderer::RenderWaiting() {
    m_RenderPosted = false;
    if (m_Waiting.empty())
        return;
    // Requests are served in order from the front.
    const PageRenderRequest request = m_Waiting.front();
    m_Waiting.erase(m_Waiting.begin());
    if (m_Open) {
        m_Document = std::exchange(m_Open, nullptr)();
        if (m_Document) {
            m_Document->setRenderHint(Poppler::Document::Antialiasing);
            m_Document->setRenderHint(Poppler::Document::TextAntialiasing);
        }
    }
    // Posted before rendering, so each turn of the event loop renders one page.
    if (!m_Waiting.empty()) {
        m_RenderPosted = true;
        QMetaObject::invokeMethod(this, &PageRenderer::RenderWaiting, Qt::QueuedConnection);
    }
    QImage image;
    // Without a document, no render is attempted and a null image is emitted through pageRendered.
    if (m_Document && !Render(*m_Document, request, image, nullptr))
        emit pageRefused(request.key, request.page);
    else
        emit pageRendered(request.key, request.page, image);
}

bool PageRenderer::Render(Poppler::Document &document, const PageRenderRequest &request, QImage &image,
                          Shared *shared) {
    std::unique_ptr<Poppler::Page> page = document.page(request.page);
    if (!page)
        return false;
    const double dpi = 72.0 * request.pixelsPerPoint;
    // A null area means the whole page, given to Poppler as -1 for each value.
    const QRect area = request.area.isNull() ? QRect(-1, -1, -1, -1) : request.area;
    // The stop callback is passed only from the thread; on the main thread the page renders whole.
    image = page->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height(), Poppler::Page::Rotate0,
                                nullptr, nullptr, shared ? &PageRenderer::ShouldStop : nullptr,
                                QVariant::fromValue(static_cast<void *>(shared)));
    return true;
}

void PageRenderer::Request(const std::vector<PageRenderRequest> &requests, bool dropOthers) {
    if (m_NoThread) {
        // The newest set replaces those not yet rendered; a page renders whole here, so none is dropped.
        m_Waiting = requests;
        if (!m_RenderPosted && !m_Waiting.empty()) {
            m_RenderPosted = true;
            QMetaObject::invokeMethod(this, &PageRenderer::RenderWaiting, Qt::QueuedConnection);
        }
        return;
    }
    Shared &shared = *m_Shared;
    shared.queue.Replace([&](std::deque<PageRenderRequest> &waiting) {
        bool askedAgain = false;
        for (const PageRenderRequest &request : requests) {
            // The same page and key as the render in progress. If the drop has not been seen,
            // moving dropped back to wanted lets that render carry on. If drop is already wanted,
            // nothing changes. If it is stopped, the request is queued again.
            if (shared.rendering && shared.rendering->page == request.page &&
                shared.rendering->key == request.key) {
                // Asked again: it renders on unless it has already stopped short, when it is made again.
                int drop = kDropped;
                if (shared.drop.compare_exchange_strong(drop, kWanted) || drop == kWanted) {
                    askedAgain = true;
                    continue;
                }
            }
            waiting.push_back(request);
        }
        int wanted = kWanted;
        // The render in progress is dropped only when the new requests do not include it.
        if (dropOthers && shared.rendering && !askedAgain)
            shared.drop.compare_exchange_strong(wanted, kDropped);
    });
}

bool PageRenderer::ShouldStop(const QVariant &shared) {
    auto *self = static_cast<Shared *>(shared.value<void *>());
    if (self->stopping.load())
        return true;
    // Once the render has seen the drop, it stops short for good.
    int drop = kDropped;
    // Moving dropped to stopped keeps the answer true until Loop resets `drop` for the next
    // request.
    return self->drop.compare_exchange_strong(drop, kStopped) || drop == kStopped;
}

void PageRenderer::Loop(std::unique_ptr<Poppler::Document> document, Shared &shared, WorkerThread::Link &link,
                        PageRenderer *owner) {
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    PageRenderRequest request;
    while (shared.queue.Take(request, [&shared](const PageRenderRequest &taken) {
        shared.rendering = taken;
        // Runs as part of the take, so `rendering` and a fresh wanted state are set together for
        // each request.
        shared.drop.store(kWanted);
    })) {
        QImage image;
        const bool refused = document && !Render(*document, request, image, &shared);
        // When stopping, neither signal is emitted.
        if (shared.stopping.load())
            return;
        // A dropped page's image may be cut short: it is not handed back.
        const bool dropped = shared.queue.Locked([&shared] {
            // Resets `drop` for the next request. Dropped or stopped means the image is discarded,
            // even when the render ended before seeing the drop.
            const bool wasDropped = shared.drop.exchange(kWanted) != kWanted;
            if (wasDropped)
                shared.rendering.reset();
            return wasDropped;
        });
        if (dropped)
            continue;
        link.ToOwner([&] {
            if (refused)
                emit owner->pageRefused(request.key, request.page);
            else
                emit owner->pageRendered(request.key, request.page, image);
        });
        // Until this reset, a request for the same page counts as asked again and is not queued,
        // since its image is already on its way.
        shared.queue.Locked([&shared] { shared.rendering.reset(); });
    }
}
