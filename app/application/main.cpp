// The viewer's entry: opens the files named on the command line, or shows Collections. When an instance
// runs already, the request goes to it (the files, or with none bringing its front window forward) and this
// start ends.

#include "FVProgramEntry.h"
#include "application/Application.h"
#include "pdf/XCairoPDFFile.h"
#include "platform/InstalledResources.h"
#include "platform/OpenRequestChannel.h"
#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QStringList>

#include <memory>

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    XCairoPDFFile::LeaveStreamsToWriter();

    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Folivo"));
    QApplication::setDesktopFileName(QStringLiteral("folivo"));
    Application application;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &Application::Terminate);
    // A broken installation would write images without extensions and no CMYK output at all.
    if (!CheckInstalledResources())
        return 1;

    const QStringList arguments = QApplication::arguments().mid(1);
    std::unique_ptr<OpenRequestChannel> channel;
    if (const std::optional<std::filesystem::path> folder = PrivateRuntimeFolder()) {
        channel = std::make_unique<OpenRequestChannel>(*folder);
        if (channel->Start(arguments) == OpenRequestChannel::Role::HandedOver)
            return 0;
        QObject::connect(channel.get(), &OpenRequestChannel::openRequested, &application,
                         &Application::OpenRequested);
    }
    if (!application.OpenAtStart(arguments))
        return 0;
    return QApplication::exec();
}
