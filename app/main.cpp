// The viewer's entry: opens the files named on the command line, or asks for one.

#include "Application.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QStringList>

#include <malloc.h>

int main(int argc, char **argv) {
    // Cairo's page analysis frees and re-faults heap memory on every fill unless glibc keeps it.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivo"));
    QApplication::setDesktopFileName(QStringLiteral("folivo"));
    Application application;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &Application::Terminate);

    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString &file : arguments)
        application.OpenFile(file.toStdString());
    if (arguments.isEmpty())
        application.ShowOpenPanel();
    if (application.windows().empty() && !application.openFailureAlert())
        return 0;
    return QApplication::exec();
}
