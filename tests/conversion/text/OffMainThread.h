// Runs a converter on a worker thread while the main thread serves its event loop, as the converters
// that load web pages on the main thread need.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>
#include <memory>

// Chromium's sandbox cannot start for root; the tests run the web engine without it.
inline void AllowWebEngineWithoutSandbox() {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

// The result of `work` run on a new QThread (the converters lay text out with Qt, whose timers need a
// thread Qt started); the main thread processes events until it ends.
template <typename Work> auto RunOffMainThread(Work work) {
    QEventLoop loop;
    decltype(work()) result{};
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    worker->start();
    loop.exec();
    worker->wait();
    return result;
}
