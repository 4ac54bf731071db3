#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// How long the main thread has to take up a stop signal before the signal's own action ends the program.
constexpr unsigned kTakeUpSeconds = 5;
int g_Pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_Pending = 0;

void Handle(int signalNumber) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_Pipe[1], &byte, 1);
    g_Pending = signalNumber;
    ::alarm(kTakeUpSeconds);
    errno = saved;
}

// The main thread did not take the signal up (it waits on something that will not come): the signal ends
// the program as it would have without a handler.
void NotTakenUp(int) {
    const int number = g_Pending;
    if (number == 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
    ::raise(number);
}

void SetAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    if (g_Pipe[0] >= 0 || ::pipe2(g_Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_Notifier = new QSocketNotifier(g_Pipe[0], QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    struct sigaction alarmAction {};
    alarmAction.sa_handler = &NotTakenUp;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    SetAction(&Handle);
}

TerminationSignals::~TerminationSignals() {
    if (!m_Notifier)
        return;
    SetAction(SIG_DFL);
    ::alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    g_Pending = 0;
    delete m_Notifier;
    ::close(g_Pipe[0]);
    ::close(g_Pipe[1]);
    g_Pipe[0] = g_Pipe[1] = -1;
}

void TerminationSignals::ReadPipe() {
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_Pipe[0], &byte, 1) == 1)
        last = byte;
    // Taken up: the orderly end may take its time.
    ::alarm(0);
    g_Pending = 0;
    if (last != 0)
        emit received(last);
}
