// Makes the first-page previews of PDF files, each at the size it is shown, on a thread of its own,
// newest request first, so a long list shows at once and its previews arrive as they are made. When the
// system refuses the thread (a limit on the user's processes), they are made one by one between events.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class PreviewMaker : public QObject {
    Q_OBJECT

public:
    explicit PreviewMaker(QObject *parent = nullptr);
    ~PreviewMaker() override;

    // The preview fills the box across or down.
    void Request(const QString &key, const QString &pdfPath, QSize box);
    // Drops the requests not yet started.
    void Clear();

signals:
    // Emitted on the maker's thread; a null image when the PDF cannot be read.
    void previewMade(const QString &key, const QImage &image);

private:
    struct Job {
        QString key;
        QString pdfPath;
        QSize box;
    };
    void Loop();
    // Without a thread of its own: makes the newest preview asked for, on the main thread.
    void MakeNext();

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::deque<Job> m_Queue;
    bool m_Stop = false;
    std::thread m_Thread;
    bool m_NoThread = false;
};
