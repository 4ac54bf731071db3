// The viewer's entry: opens the files named on the command line, or shows Collections. When an instance
// runs already, the request goes to it (the files, or with none bringing its front window forward) and this
// start ends; files it cannot hand over are named on standard error and the start ends with status 1.

#include "FVProgramEntry.h"
#include "application/Application.h"
#include "controls/CustomAlert.h"
#include "pdf/XCairoPDFFile.h"
#include "platform/InstalledResources.h"
#include "platform/LocalizedString.h"
#include "platform/OpenRequestChannel.h"
#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"
#include "resource/XResources.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

// True when every needed resource is there. Otherwise says which are missing, and in which folder, on
// standard error and in an alert, and returns false once the alert is answered.
bool CheckInstalledResources() {
    const QStringList missing = MissingResources();
    if (missing.isEmpty())
        return true;
    const QString folder = QString::fromStdString(XResources::ResourceDirectory());
    const QString title = LocalizedString("ResourcesMissingTitle");
    const QString message = LocalizedString("ResourcesMissingMsg")
                                .arg(missing.join(QStringLiteral(", ")),
                                     folder.isEmpty() ? LocalizedString("NoResourceFolder") : folder);
    std::fprintf(stderr, "folivo: %s %s\n", qPrintable(title), qPrintable(message));
    ShowCustomAlert(title, message, LocalizedString("OkButtonString"), QString(), QString(), nullptr,
                    CustomAlert::kCriticalStyle);
    return false;
}

} // namespace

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
