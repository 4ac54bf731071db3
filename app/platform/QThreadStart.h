// Starting a QThread as far as the system allows: QThread::start only warns when the system refuses the
// thread (a limit on the user's processes, no memory for its stack), and the thread then never runs nor
// finishes, so whoever waits for its end would wait for good.
#pragma once

class QThread;

// Starts the thread; false when it could not be started.
bool StartQThread(QThread &thread);
