// The viewer's entry: opens the files named on the command line, or shows Collections. When an instance
// runs already, the request goes to it (the files, or with none bringing its front window forward) and this
// start ends; files it cannot hand over are named on standard error and the start ends with status 1.
// --help and --version are answered on standard output, and an unknown option on standard error with
// status 2, before anything of the toolkit starts.

#include "FVProgramEntry.h"
#include "application/Application.h"
#include "application/CommandLine.h"
#include "controls/CustomAlert.h"
#include "pdf/XCairoPDFFile.h"
#include "platform/DrawingThreads.h"
#include "platform/InstalledResources.h"
#include "platform/LocalizedString.h"
#include "platform/OpenRequestChannel.h"
#include "platform/PathText.h"
#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"
#include "resource/XResources.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// Prints the text; false when it could not be written whole.
bool Print(std::FILE *stream, const std::string &text) {
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    const CommandLine command = ReadCommandLine(argc, argv);
    switch (command.request) {
    case CommandLine::Request::Help:
        return Print(stdout, CommandLineHelp()) ? 0 : 1;
    case CommandLine::Request::Version:
        return Print(stdout, CommandLineVersion()) ? 0 : 1;
    case CommandLine::Request::Invalid:
        Print(stderr, command.error);
        return 2;
    case CommandLine::Request::Open:
        break;
    }
    XCairoPDFFile::LeaveStreamsToWriter();

    // The toolkit sees its own options only: the files, kept here as bytes, are no business of its.
    std::vector<std::string> toolkitArguments = command.toolkitArguments;
    std::vector<char *> toolkitArgv;
    for (std::string &argument : toolkitArguments)
        toolkitArgv.push_back(argument.data());
    int toolkitArgc = int(toolkitArgv.size());
    toolkitArgv.push_back(nullptr);
    QApplication qtApplication(toolkitArgc, toolkitArgv.data());
    QApplication::setApplicationName(QStringLiteral("Folivo"));
    QApplication::setDesktopFileName(QStringLiteral("folivo"));
    Application application;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &Application::Terminate);
    // A broken installation would write images without extensions and no CMYK output at all.
    if (!CheckInstalledResources())
        return 1;

    std::unique_ptr<OpenRequestChannel> channel;
    if (const std::optional<std::filesystem::path> folder = PrivateRuntimeFolder()) {
        channel = std::make_unique<OpenRequestChannel>(*folder);
        const OpenRequestChannel::Role role = channel->Start(command.files);
        for (const std::filesystem::path &file : channel->refusedFiles())
            std::fprintf(stderr, "%s\n",
                         qPrintable(LocalizedString("HandOverRefusedMsg").arg(PathText(file))));
        if (role == OpenRequestChannel::Role::HandedOver || role == OpenRequestChannel::Role::Refused)
            return channel->refusedFiles().empty() ? 0 : 1;
        application.ServeThrough(channel.get());
    }
    // Nothing can be drawn without a thread for Qt's painting: said before any window is made.
    if (!PrepareDrawingThreads()) {
        std::fprintf(stderr, "%s\n", qPrintable(LocalizedString("NoThreadAtStartMsg")));
        return 1;
    }
    if (!application.OpenAtStart(command.files))
        return 0;
    return QApplication::exec();
}
