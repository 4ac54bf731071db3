// SIGTERM and SIGINT delivered on the main thread: the handler only writes the signal number into a pipe,
// which a socket notifier reads in the event loop.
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
