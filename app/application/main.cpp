// The viewer's entry: opens the files named on the command line, or shows Collections. When an instance
// runs already, the request goes to it (the files, or with none bringing its front window forward) and this
// start ends; files it cannot hand over are named on standard error and the start ends with status 1.

#include "FVProgramEntry.h"
#include "application/Application.h"
#include "pdf/XCairoPDFFile.h"
#include "platform/InstalledResources.h"
#include "platform/LocalizedString.h"
#include "platform/OpenRequestChannel.h"
#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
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
        const OpenRequestChannel::Role role = channel->Start(arguments);
        for (const QString &file : channel->refusedFiles())
            std::fprintf(stderr, "%s\n", qPrintable(LocalizedString("HandOverRefusedMsg").arg(file)));
        if (role == OpenRequestChannel::Role::HandedOver || role == OpenRequestChannel::Role::Refused)
            return channel->refusedFiles().isEmpty() ? 0 : 1;
        application.ServeThrough(channel.get());
    }
    if (!application.OpenAtStart(arguments))
        return 0;
    return QApplication::exec();
}
