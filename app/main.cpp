// The viewer's entry: opens the files named on the command line, or asks for one.

#include "Application.h"
#include "FVProgramEntry.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QStringList>

// Sets the allocation thresholds before Qt starts. Each command-line argument after the program
// name is then opened as a file, and the open panel is shown when there are none.
int main(int argc, char **argv) {
    SetProgramMallocThresholds();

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
    // With no window and no failure alert, the event loop has nothing to show, so the program ends
    // with 0.
    if (application.windows().empty() && !application.openFailureAlert())
        return 0;
    return QApplication::exec();
}
