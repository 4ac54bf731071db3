// Makes the first-page previews of PDF files on a thread of its own, newest request first, so a long
// list shows at once and its previews arrive as they are made.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class PreviewMaker : public QObject {
    Q_OBJECT

public:
    // Previews fit in a square of `side` pixels.
    explicit PreviewMaker(int side, QObject *parent = nullptr);
    ~PreviewMaker() override;

    void Request(const QString &key, const QString &pdfPath);
    // Drops the requests not yet started.
    void Clear();

signals:
    // Emitted on the maker's thread; a null image when the PDF cannot be read.
    void previewMade(const QString &key, const QImage &image);

private:
    struct Job {
        QString key;
        QString pdfPath;
    };
    void Loop();

    const int m_Side;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Job> m_Queue;
    bool m_Stop = false;
    std::thread m_Thread;
};
