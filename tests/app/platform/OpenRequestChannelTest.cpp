// One running instance: a later start of the program hands its files to the instance that runs and ends,
// requests that break the rules are dropped, what a crashed instance left behind does not stop the next
// start, and the socket's folder is one only this user may enter.

#include "platform/OpenRequestChannel.h"
#include "AppFixtures.h"
#include "SampleDocument.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "application/Application.h"
#include "library/ImageBrowserController.h"
#include "platform/OpenRequestMessage.h"
#include "platform/RuntimeFolder.h"
#include "viewer/DocumentWindow.h"

#include <QApplication>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Header(uint32_t length) {
    QByteArray header(4, '\0');
    qToBigEndian(length, header.data());
    return header;
}

// Starts the program on the files with the environment; the test waits for it with WaitFor.
std::unique_ptr<QProcess> StartProgram(const QProcessEnvironment &environment, const QStringList &files,
                                       const std::filesystem::path &workingFolder = {}) {
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment);
    if (!workingFolder.empty())
        program->setWorkingDirectory(QString::fromStdString(workingFolder.string()));
    program->start(QStringLiteral(FOLIVO_PROGRAM), files);
    program->waitForStarted();
    return program;
}

bool Ends(QProcess &program) {
    return WaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000) &&
           program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

bool CanConnect(const std::filesystem::path &socket) {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(socket.string()));
    return probe.waitForConnected(200);
}

// The instance that serves, with its own folders, and the environment of a later start that reaches it.
struct RunningViewer {
    RunningViewer() {
        serving = channel.Start({}) == OpenRequestChannel::Role::Serving;
        application.ServeThrough(&channel);
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path().string()));
    }
    PrivateDataHome data;
    ScratchFolder runtime, home;
    Application application;
    OpenRequestChannel channel{runtime.Path()};
    bool serving = false;
    QProcessEnvironment environment = ProgramEnvironment(home.Path());
};

} // namespace

class OpenRequestChannelTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    std::filesystem::path m_Sample;

private slots:
    void initTestCase() {
        m_Sample = m_Folder / "Folivo Sample.xps";
        WriteSampleDocument(m_Sample);
    }

    void privateFolderIsMadeOrRefused_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("usable");
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("private") << "private" << true;
        QTest::newRow("open to others") << "open" << false;
        QTest::newRow("link to a private folder") << "link" << false;
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("another user's") << "foreign" << false;
    }
    void privateFolderIsMadeOrRefused() {
        QFETCH(QString, state);
        QFETCH(bool, usable);
        ScratchFolder base;
        const std::filesystem::path folder = base / "folivo-test";
        if (state == "private" || state == "open" || state == "foreign")
            ::mkdir(folder.c_str(), state == "open" ? 0755 : 0700);
        if (state == "link") {
            ::mkdir((base / "elsewhere").c_str(), 0700);
            std::filesystem::create_directory_symlink(base / "elsewhere", folder);
        }
        if (state == "file")
            WriteSampleDocument(folder);
        if (state == "foreign" && ::chown(folder.c_str(), 4242, 4242) != 0)
            QSKIP("changing the owner of a folder needs privileges");
        const std::optional<std::filesystem::path> result = PrivateFolderAt(folder);
        QCOMPARE(result.has_value(), usable);
        if (!usable)
            return;
        QCOMPARE(*result, folder);
        struct stat info {};
        QCOMPARE(::lstat(folder.c_str(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }

    void runtimeFolderIsXDGsOnlyWhenPrivate() {
        ScratchFolder base, runtime;
        const std::filesystem::path fallback = base / ("folivo-" + std::to_string(::geteuid()));
        {
            ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
            QCOMPARE(PrivateRuntimeFolder(base.Path()), std::optional(runtime.Path()));
            std::filesystem::permissions(runtime.Path(), std::filesystem::perms::group_exec,
                                         std::filesystem::perm_options::add);
            QCOMPARE(PrivateRuntimeFolder(base.Path()), std::optional(fallback));
        }
        // Empty, not removed: removing a variable moves the environment under other threads.
        ScopedEnvironment none("XDG_RUNTIME_DIR", "");
        QCOMPARE(PrivateRuntimeFolder(base.Path()), std::optional(fallback));
    }

    void laterStartHandsItsFilesToTheRunningInstanceAndEnds() {
        PrivateDataHome data;
        ScratchFolder runtime, home;
        Application application;
        OpenRequestChannel channel(runtime.Path());
        QCOMPARE(channel.Start({}), OpenRequestChannel::Role::Serving);
        connect(&channel, &OpenRequestChannel::openRequested, &application, [&](const QStringList &paths) {
            for (const QString &path : paths)
                application.OpenFile(path.toStdString());
        });
        QProcessEnvironment environment = ProgramEnvironment(home.Path());
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path().string()));

        // A name relative to the later start's working folder, and a file that is not there.
        std::unique_ptr<QProcess> later =
            StartProgram(environment, {"Folivo Sample.xps", "/nowhere/Missing.xps"}, m_Folder.Path());
        QVERIFY(Ends(*later));
        QVERIFY(WaitFor([&] { return application.openFailureAlert(); }));
        QCOMPARE(application.openFailureAlert()->text(),
                 QStringLiteral("The document “Missing.xps” could not be opened."));
        QCOMPARE(application.windows().size(), size_t(1));
        DocumentWindow *window = application.windows()[0];
        QCOMPARE(window->document().filePath(), m_Sample);

        // The same file again brings its window forward.
        later = StartProgram(environment, {QString::fromStdString(m_Sample.string())});
        QVERIFY(Ends(*later));
        QCOMPARE(application.windows(), std::vector<DocumentWindow *>{window});
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        QCOMPARE(FileNames(home / "data"), std::vector<std::string>{});
    }

    // What a menu launcher does while the viewer runs: a start without files ends at once, and the running
    // viewer brings its front window forward, or Collections when no window is shown.
    void aLaterStartWithoutFilesBringsTheViewerForwardAndEnds() {
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        Application &application = viewer.application;
        const QProcessEnvironment &environment = viewer.environment;

        std::unique_ptr<QProcess> later = StartProgram(environment, {});
        QVERIFY(Ends(*later));
        QWidget *collections = application.imageBrowserController();
        QVERIFY(WaitFor([&] { return collections->isVisible(); }));
        QVERIFY(WaitFor([&] { return QApplication::activeWindow() == collections; }));

        // With a document window in front, that window comes forward; Collections stays as it is.
        DocumentWindow *window = OpenShown(application, m_Sample);
        QVERIFY(window);
        QVERIFY(Activate(window));
        QVERIFY(Activate(collections));
        collections->hide();
        later = StartProgram(environment, {});
        QVERIFY(Ends(*later));
        QVERIFY(WaitFor([&] { return QApplication::activeWindow() == window; }));
        QVERIFY(!collections->isVisible());
        CloseAllWindows(application);
    }

    // A later start of a file whose window is minimized brings that window back as it was: maximized.
    void aLaterStartOfAMinimizedDocumentRestoresItsWindow() {
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        Application &application = viewer.application;
        const QProcessEnvironment &environment = viewer.environment;
        DocumentWindow *window = OpenShown(application, m_Sample);
        QVERIFY(window);
        window->showMaximized();
        window->showMinimized();
        QVERIFY(WaitFor([&] { return window->isMinimized(); }));

        std::unique_ptr<QProcess> later =
            StartProgram(environment, {QString::fromStdString(m_Sample.string())});
        QVERIFY(Ends(*later));
        QVERIFY(WaitFor([&] { return !window->isMinimized(); }, 20000));
        QVERIFY(window->isVisible());
        QVERIFY(window->isMaximized());
        QCOMPARE(application.windows(), std::vector<DocumentWindow *>{window});
        CloseAllWindows(application);
    }

    // A viewer that is ending (Quit while its threads finish) takes no more files: a later start with a file
    // serves and shows it itself instead of handing it to the instance that is going away.
    void aLaterStartDuringQuitServesItselfAndShowsItsFile() {
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        QVERIFY(OpenShown(viewer.application, m_Sample));
        viewer.application.Quit();
        QVERIFY(WaitFor([&] { return viewer.application.windows().empty(); }));

        std::unique_ptr<QProcess> later =
            StartProgram(viewer.environment, {QString::fromStdString(m_Sample.string())});
        // It is the running instance now: its socket answers, and it keeps running with its window.
        QVERIFY(WaitFor([&] { return CanConnect(viewer.channel.socketPath()); }, 30000));
        QTest::qWait(1000);
        QCOMPARE(later->state(), QProcess::Running);
        QVERIFY(viewer.application.windows().empty());
        ::kill(pid_t(later->processId()), SIGTERM);
        QVERIFY(Ends(*later));
    }

    // What names a descriptor of the later start's shell means something else, or nothing, in the running
    // viewer: a file behind one is handed over by its own path, a pipe or a device is refused, said on
    // standard error, and the start ends with status 1.
    void whatALaterStartCannotHandOverIsRefused_data() {
        QTest::addColumn<QString>("command"); // run by bash: $0 is the program, $1 the sample
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opens");
        QTest::newRow("a shell's pipe") << R"("$0" <(cat "$1"))" << 1 << false;
        QTest::newRow("a device") << R"("$0" /dev/null)" << 1 << false;
        QTest::newRow("a descriptor of a file") << R"("$0" /dev/fd/3 3<"$1")" << 0 << true;
        QTest::newRow("a pipe beside a file") << R"("$0" <(cat "$1") "$1")" << 1 << true;
    }
    void whatALaterStartCannotHandOverIsRefused() {
        QFETCH(QString, command);
        QFETCH(int, status);
        QFETCH(bool, opens);
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        Application &application = viewer.application;
        const QProcessEnvironment &environment = viewer.environment;

        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral("bash"), {QStringLiteral("-c"), command, QStringLiteral(FOLIVO_PROGRAM),
                                             QString::fromStdString(m_Sample.string())});
        QVERIFY(later.waitForStarted());
        QVERIFY(WaitFor([&] { return later.state() == QProcess::NotRunning; }, 30000));
        const QString error = QString::fromLocal8Bit(later.readAllStandardError());
        QCOMPARE(later.exitCode(), status);
        QCOMPARE(error.contains(QStringLiteral("is not a file the running viewer can open")), status != 0);
        if (opens) {
            QVERIFY(WaitFor([&] { return application.windows().size() == 1; }));
            QCOMPARE(application.windows()[0]->document().filePath(), m_Sample);
        } else {
            QTest::qWait(500);
            QVERIFY(application.windows().empty());
        }
        QVERIFY(!application.openFailureAlert());
        CloseAllWindows(application);
    }

    void requestsThatBreakTheRulesAreDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        const QByteArray path("/nowhere/A.xps");
        QTest::newRow("a well-formed request") << *EncodeOpenRequest({QString::fromLatin1(path)}) << true;
        QTest::newRow("length over the budget") << Header(kMaxOpenRequestBytes + 1) + path << false;
        QTest::newRow("relative path") << Header(5) + QByteArray("A.xps") << false;
        QTest::newRow("empty path between two")
            << Header(2 * path.size() + 2) + path + '\0' + '\0' + path << false;
        QTest::newRow("more bytes than announced") << Header(4) + path << false;
        QTest::newRow("cut short") << Header(100) + path << false;
    }
    void requestsThatBreakTheRulesAreDropped() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        ScratchFolder runtime;
        OpenRequestChannel channel(runtime.Path());
        QCOMPARE(channel.Start({}), OpenRequestChannel::Role::Serving);
        QSignalSpy requests(&channel, &OpenRequestChannel::openRequested);
        QLocalSocket sender;
        sender.connectToServer(QString::fromStdString(channel.socketPath().string()));
        QVERIFY(sender.waitForConnected(1000));
        sender.write(bytes);
        sender.flush();
        QByteArray answer;
        connect(&sender, &QLocalSocket::readyRead, [&] { answer += sender.readAll(); });
        if (accepted) {
            QVERIFY(WaitFor([&] { return requests.count() == 1; }, 5000));
            QCOMPARE(requests[0][0].toStringList(), QStringList{"/nowhere/A.xps"});
            QVERIFY(WaitFor([&] { return answer == "A"; }, 5000));
        } else if (bytes.size() < 100) {
            // Waiting for the rest: the sender gives up.
            QTest::qWait(200);
            sender.disconnectFromServer();
        }
        QVERIFY(WaitFor([&] { return sender.state() == QLocalSocket::UnconnectedState; }, 5000));
        QTest::qWait(100);
        QCOMPARE(requests.count(), accepted ? 1 : 0);
        if (!accepted)
            QCOMPARE(answer, QByteArray());
    }

    void whatACrashedInstanceLeftDoesNotStopTheNextStart() {
        ScratchFolder home;
        const QProcessEnvironment environment = ProgramEnvironment(home.Path());
        const std::filesystem::path socket = home / "runtime/folivo.socket";
        const QStringList files{QString::fromStdString(m_Sample.string())};

        std::unique_ptr<QProcess> crashed = StartProgram(environment, files);
        QVERIFY(WaitFor([&] { return CanConnect(socket); }));
        QCOMPARE(::kill(pid_t(crashed->processId()), SIGKILL), 0);
        QVERIFY(crashed->waitForFinished(10000));
        QVERIFY(std::filesystem::exists(socket));
        QVERIFY(std::filesystem::exists(home / "runtime/folivo.lock"));
        QVERIFY(!CanConnect(socket));

        std::unique_ptr<QProcess> next = StartProgram(environment, files);
        QVERIFY(WaitFor([&] { return CanConnect(socket) || next->state() == QProcess::NotRunning; }));
        QCOMPARE(next->state(), QProcess::Running);
        std::unique_ptr<QProcess> later = StartProgram(environment, files);
        QVERIFY(Ends(*later));
        QCOMPARE(next->state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(next->processId()), SIGTERM), 0);
        QVERIFY(Ends(*next));
        QVERIFY(!std::filesystem::exists(socket));
    }
};

QTEST_MAIN(OpenRequestChannelTest)
#include "OpenRequestChannelTest.moc"
