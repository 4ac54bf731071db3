#include "platform/DrawingThreads.h"

#include "WorkerThreads.h"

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

} // namespace

bool PrepareDrawingThreads() {
    return PrepareDrawingThreads(UnderProcessLimit());
}

bool PrepareDrawingThreads(bool limited) {
    std::thread probe;
    if (!StartWorkerThread(probe, [] {}))
        return false;
    probe.join();
    if (!limited)
        return true;
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // Its one thread, made now while the system grants it, and never let go.
    pool->start([] {});
    return true;
}
