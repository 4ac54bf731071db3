#include "viewer/PageRenderer.h"

#include <QVariant>

#include <poppler-qt6.h>

#include <memory>

PageRenderer::PageRenderer(const QString &pdfPath, QObject *parent) : QObject(parent) {
    m_Thread = std::thread([this, pdfPath] { Loop(pdfPath); });
}

PageRenderer::~PageRenderer() {
    m_Stopping.store(true);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    m_Thread.join();
}

void PageRenderer::Request(const std::vector<PageRenderRequest> &requests, bool dropOthers) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Queue.clear();
        bool askedAgain = false;
        for (const PageRenderRequest &request : requests) {
            if (m_Rendering && m_Rendering->page == request.page && m_Rendering->key == request.key) {
                // Asked again: it renders on unless it has already stopped short, when it is made again.
                int drop = kDropped;
                if (m_Drop.compare_exchange_strong(drop, kWanted) || drop == kWanted) {
                    askedAgain = true;
                    continue;
                }
            }
            m_Queue.push_back(request);
        }
        int wanted = kWanted;
        if (dropOthers && m_Rendering && !askedAgain)
            m_Drop.compare_exchange_strong(wanted, kDropped);
    }
    m_Wake.notify_all();
}

bool PageRenderer::ShouldStop(const QVariant &renderer) {
    auto *self = static_cast<PageRenderer *>(renderer.value<void *>());
    if (self->m_Stopping.load())
        return true;
    // Once the render has seen the drop, it stops short for good.
    int drop = kDropped;
    return self->m_Drop.compare_exchange_strong(drop, kStopped) || drop == kStopped;
}

void PageRenderer::Loop(QString pdfPath) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdfPath);
    if (document) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    for (;;) {
        PageRenderRequest request;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Wake.wait(lock, [this] { return m_Stop || !m_Queue.empty(); });
            if (m_Stop)
                return;
            request = m_Queue.front();
            m_Queue.pop_front();
            m_Rendering = request;
            m_Drop.store(kWanted);
        }
        QImage image;
        bool refused = false;
        if (document) {
            std::unique_ptr<Poppler::Page> page = document->page(request.page);
            refused = !page;
            if (page) {
                const double dpi = 72.0 * request.pixelsPerPoint;
                const QRect area = request.area.isNull() ? QRect(-1, -1, -1, -1) : request.area;
                image =
                    page->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height(),
                                        Poppler::Page::Rotate0, nullptr, nullptr, &PageRenderer::ShouldStop,
                                        QVariant::fromValue(static_cast<void *>(this)));
            }
        }
        if (m_Stopping.load())
            return;
        {
            // A dropped page's image may be cut short: it is not handed back.
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Drop.exchange(kWanted) != kWanted) {
                m_Rendering.reset();
                continue;
            }
        }
        if (refused)
            emit pageRefused(request.key, request.page);
        else
            emit pageRendered(request.key, request.page, image);
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Rendering.reset();
    }
}
