#include "viewer/PageRenderer.h"

#include <poppler-qt6.h>

#include <memory>

PageRenderer::PageRenderer(const QString &pdfPath, QObject *parent) : QObject(parent) {
    m_Thread = std::thread([this, pdfPath] { Loop(pdfPath); });
}

PageRenderer::~PageRenderer() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
        m_Queue.clear();
    }
    m_Wake.notify_all();
    m_Thread.join();
}

void PageRenderer::Request(const std::vector<PageRenderRequest> &requests) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Queue.assign(requests.begin(), requests.end());
    }
    m_Wake.notify_all();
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
        }
        QImage image;
        if (document) {
            if (std::unique_ptr<Poppler::Page> page = document->page(request.page)) {
                const double dpi = 72.0 * request.pixelsPerPoint;
                image = page->renderToImage(dpi, dpi);
            }
        }
        emit pageRendered(request.key, request.page, image);
    }
}
