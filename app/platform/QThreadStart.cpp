#include "platform/QThreadStart.h"

#include <QThread>

bool StartQThread(QThread &thread) {
    thread.start();
    // A thread that started is running, or has already finished; a refused one is neither.
    return thread.isRunning() || thread.isFinished();
}
