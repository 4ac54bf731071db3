#include "platform/DrawingThreads.h"

#include "WorkerThreads.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QThreadPool>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// The limit binds this user: one is set, and the program has no privilege that passes over it.
bool UnderProcessLimit() {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && ::geteuid() != 0;
}

// A thread can be had now.
bool ThreadGranted() {
    std::thread probe;
    if (!StartWorkerThread(probe, [] {}))
        return false;
    probe.join();
    return true;
}

// The platforms without a session bus behind them.
bool OnDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

bool PrepareDrawingThreads() {
    return PrepareDrawingThreads(UnderProcessLimit());
}

bool PrepareDrawingThreads(bool limited) {
    if (!ThreadGranted())
        return false;
    if (!limited)
        return true;
    // Qt reads this once, when its painting first reaches for the GUI's pool.
    qputenv("QT_NO_GUI_THREADPOOL", "1");
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // Its one thread, made now while the system grants it, and never let go.
    pool->start([] {});
    if (!OnDisplay())
        return true;
    if (!ThreadGranted())
        return false;
    // The bus's thread, started now rather than at the first window.
    QDBusConnection::sessionBus();
    return true;
}
