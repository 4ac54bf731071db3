#include "RunningViewer.h"

namespace {

std::unique_ptr<QProcess> Start(const QProcessEnvironment &environment, const QString &program,
                                const QStringList &arguments, const std::filesystem::path &workingFolder) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    if (!workingFolder.empty())
        process->setWorkingDirectory(QString::fromStdString(workingFolder.string()));
    process->start(program, arguments);
    process->waitForStarted();
    return process;
}

} // namespace

std::unique_ptr<QProcess> StartProgram(const QProcessEnvironment &environment, const QStringList &arguments,
                                       const std::filesystem::path &workingFolder) {
    return Start(environment, QStringLiteral(FOLIVO_PROGRAM), arguments, workingFolder);
}

std::unique_ptr<QProcess> StartProgramThroughShell(const QProcessEnvironment &environment,
                                                   const QString &command, const QStringList &arguments,
                                                   const std::filesystem::path &workingFolder) {
    return Start(environment, QStringLiteral("bash"),
                 QStringList{QStringLiteral("-c"), command, QStringLiteral(FOLIVO_PROGRAM)} + arguments,
                 workingFolder);
}

bool Ends(QProcess &program) {
    return WaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000) &&
           program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

RunningViewer::RunningViewer() : environment(ProgramEnvironment(home.Path())) {
    serving = channel.Start({}) == OpenRequestChannel::Role::Serving;
    application.ServeThrough(&channel);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.Path().string()));
}
