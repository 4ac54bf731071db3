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
            if (m_Rendering && m_Rendering->page == request.page && m_Rendering->key == request.key)
                askedAgain = true;
            else
                m_Queue.push_back(request);
        }
        if (dropOthers && m_Rendering && !askedAgain)
            m_Dropped.store(true);
    }
    m_Wake.notify_all();
}

bool PageRenderer::ShouldStop(const QVariant &renderer) {
    const auto *self = static_cast<const PageRenderer *>(renderer.value<const void *>());
    return self->m_Stopping.load() || self->m_Dropped.load();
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
            m_Dropped.store(false);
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
                                        QVariant::fromValue(static_cast<const void *>(this)));
            }
        }
        if (m_Stopping.load())
            return;
        {
            // A dropped page's image may be cut short: it is not handed back.
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Dropped.exchange(false)) {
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
