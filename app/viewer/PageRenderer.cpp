#include "viewer/PageRenderer.h"

#include <QVariant>

#include <poppler-qt6.h>

#include <memory>

PageRenderer::PageRenderer(const QString &pdfPath, QObject *parent) : QObject(parent) {
    m_Queue.Start([this, pdfPath] { Loop(pdfPath); });
}

PageRenderer::~PageRenderer() {
    m_Stopping.store(true);
    m_Queue.Stop();
}

void PageRenderer::Request(const std::vector<PageRenderRequest> &requests, bool dropOthers) {
    m_Queue.Replace([&](std::deque<PageRenderRequest> &waiting) {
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
            waiting.push_back(request);
        }
        int wanted = kWanted;
        if (dropOthers && m_Rendering && !askedAgain)
            m_Drop.compare_exchange_strong(wanted, kDropped);
    });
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
    PageRenderRequest request;
    while (m_Queue.Take(request, [this](const PageRenderRequest &taken) {
        m_Rendering = taken;
        m_Drop.store(kWanted);
    })) {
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
        // A dropped page's image may be cut short: it is not handed back.
        const bool dropped = m_Queue.Locked([this] {
            const bool wasDropped = m_Drop.exchange(kWanted) != kWanted;
            if (wasDropped)
                m_Rendering.reset();
            return wasDropped;
        });
        if (dropped)
            continue;
        if (refused)
            emit pageRefused(request.key, request.page);
        else
            emit pageRendered(request.key, request.page, image);
        m_Queue.Locked([this] { m_Rendering.reset(); });
    }
}
