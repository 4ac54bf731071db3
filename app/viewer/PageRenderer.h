// Renders PDF pages to images on a thread of its own, newest requests only: a new set of requests
// replaces those not yet started.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct PageRenderRequest {
    int page = 0;
    double pixelsPerPoint = 1;
    quint64 key = 0; // handed back with the image
};

class PageRenderer : public QObject {
    Q_OBJECT

public:
    // Opens its own copy of the PDF, so rendering never shares a document with the main thread.
    explicit PageRenderer(const QString &pdfPath, QObject *parent = nullptr);
    ~PageRenderer() override;

    void Request(const std::vector<PageRenderRequest> &requests);

signals:
    // Emitted on the render thread; receivers on the main thread get it queued.
    void pageRendered(quint64 key, int page, const QImage &image);

private:
    void Loop(QString pdfPath);

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<PageRenderRequest> m_Queue;
    bool m_Stop = false;
    std::thread m_Thread;
};
