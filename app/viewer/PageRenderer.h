// Renders PDF pages to images on a thread of its own (between events on the main thread when the system
// refuses one), newest requests only: a new set of requests replaces those not yet started. Destroying it stops a page being rendered at once, without waiting for the
// thread, which may still be opening the PDF: it hands nothing back from then on.
#pragma once

#include "viewer/RequestQueue.h"
#include "viewer/WorkerThread.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
}

struct PageRenderRequest {
    int page = 0;
    double pixelsPerPoint = 1;
    quint64 key = 0; // handed back with the image
    // A part of the page's image in its pixels; the whole page when null.
    QRect area;
};

class PageRenderer : public QObject {
    Q_OBJECT

public:
    // Opens its own copy of the PDF, so rendering never shares a document with the main thread.
    explicit PageRenderer(const QString &pdfPath, QObject *parent = nullptr);
    // Renders from a copy opened elsewhere, which nothing else uses from now on.
    explicit PageRenderer(std::unique_ptr<Poppler::Document> document, QObject *parent = nullptr);
    ~PageRenderer() override;

    // With `dropOthers`, a page being rendered that the new set does not ask for again is stopped and
    // never handed back: the set stands for all that is wanted. Every request of the newest set is answered,
    // whatever was dropped before: a page asked for again while it renders is handed back whole.
    void Request(const std::vector<PageRenderRequest> &requests, bool dropOthers = false);

signals:
    // Emitted on the render thread; receivers on the main thread get it queued.
    void pageRendered(quint64 key, int page, const QImage &image);
    // The PDF reader could not make the page at all (it refuses pages it deems malformed).
    void pageRefused(quint64 key, int page);

private:
    enum Drop : int { kWanted, kDropped, kStopped };
    // What the render thread shares with the renderer.
    struct Shared {
        RequestQueue<PageRenderRequest> queue;
        std::atomic<bool> stopping{false};
        // What became of the request being rendered: still wanted; dropped by a newer set of requests; or
        // dropped and seen to be so by the render, which then stops short. A drop the render has not seen
        // yet is taken back when the page is asked for again; a render stopped short is made again.
        std::atomic<int> drop{kWanted};
        // The request being rendered, so asking for it again does not render it twice; under the queue's
        // lock.
        std::optional<PageRenderRequest> rendering;
    };
    void Start(std::function<std::unique_ptr<Poppler::Document>()> open);
    // The page's image; false when the reader refuses the page.
    static bool Render(Poppler::Document &document, const PageRenderRequest &request, QImage &image,
                       Shared *shared);
    // Without a thread: renders the oldest request waiting on this thread, and asks to be called again
    // while others wait, so events are served between pages.
    void RenderWaiting();
    static void Loop(std::unique_ptr<Poppler::Document> document, Shared &shared, WorkerThread::Link &link,
                     PageRenderer *owner);
    static bool ShouldStop(const QVariant &shared);

    std::shared_ptr<Shared> m_Shared = std::make_shared<Shared>();
    WorkerThread m_Thread;
    // No thread could be started: the pages are rendered on this thread between events, from the document
    // opened at the first request.
    bool m_NoThread = false;
    std::function<std::unique_ptr<Poppler::Document>()> m_Open;
    std::unique_ptr<Poppler::Document> m_Document;
    std::vector<PageRenderRequest> m_Waiting;
    bool m_RenderPosted = false;
};
