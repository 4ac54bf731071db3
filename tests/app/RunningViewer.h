// The program started as a child process by a test, and the viewer instance that serves the later starts.
#pragma once

#include "AppFixtures.h"
#include "ScratchFolder.h"
#include "application/Application.h"
#include "platform/OpenRequestChannel.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <filesystem>
#include <memory>

// Starts the program with the arguments and the environment; the test waits for it with WaitFor.
std::unique_ptr<QProcess> StartProgram(const QProcessEnvironment &environment, const QStringList &arguments,
                                       const std::filesystem::path &workingFolder = {});
// Starts bash on the command, whose $0 is the program and $1, $2... the arguments, so that arguments can be
// bytes no text holds ($'\xff').
std::unique_ptr<QProcess> StartProgramThroughShell(const QProcessEnvironment &environment,
                                                   const QString &command, const QStringList &arguments = {},
                                                   const std::filesystem::path &workingFolder = {});
// True when the program ends, normally, with status 0, within 30 seconds.
bool Ends(QProcess &program);

// The instance that serves, with its own folders, and the environment of a later start that reaches it.
struct RunningViewer {
    RunningViewer();
    PrivateDataHome data;
    ScratchFolder runtime, home;
    Application application;
    OpenRequestChannel channel{runtime.Path()};
    bool serving = false;
    QProcessEnvironment environment;
};
