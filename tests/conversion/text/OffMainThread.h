// Runs a converter on a worker thread while the main thread serves its event loop, as the converters
// that load web pages on the main thread need.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <cstdlib>
#include <thread>

// Chromium's sandbox cannot start for root; the tests run the web engine without it.
inline void AllowWebEngineWithoutSandbox() {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

// The result of `work` run on a new thread; the main thread processes events until it ends.
template <typename Work> auto RunOffMainThread(Work work) {
    QEventLoop loop;
    decltype(work()) result{};
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}
