// SIGTERM and SIGINT delivered on the main thread: the handler only writes the signal number into a pipe,
// which a socket notifier reads in the event loop. A main thread that does not read it within a few seconds
// (it waits for something that will not come) leaves the signal to end the program as it would by default.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one object at a time. Without a pipe the signals keep their default action.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Restores the default actions.
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier *m_Notifier = nullptr;
};
