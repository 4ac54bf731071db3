// One running instance: a later start of the program hands its files to the instance that runs and ends,
// requests that break the rules are dropped, what a crashed instance left behind does not stop the next
// start, and the socket's folder is one only this user may enter.

#include "platform/OpenRequestChannel.h"
#include "AppFixtures.h"
#include "RunningViewer.h"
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

QByteArray Header(uint32_t length, uint32_t notCarried = 0) {
    QByteArray header(8, '\0');
    qToBigEndian(length, header.data());
    qToBigEndian(notCarried, header.data() + 4);
    return header;
}

bool CanConnect(const std::filesystem::path &socket) {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(socket.string()));
    return probe.waitForConnected(200);
}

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
        connect(&channel, &OpenRequestChannel::openRequested, &application,
                [&](const OpenRequestFiles &files) {
                    for (const std::filesystem::path &path : files.paths)
                        application.OpenFile(path);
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
        QTest::newRow("a well-formed request") << *EncodeOpenRequest({path.toStdString()}) << true;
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
            QCOMPARE(qvariant_cast<OpenRequestFiles>(requests[0][0]).paths,
                     std::vector<std::filesystem::path>{"/nowhere/A.xps"});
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

    // A start naming more files than one message holds hands them over all the same: the running viewer
    // applies its one limit to them and tells those it did not open in one alert, and no second viewer runs.
    void aStartNamingMoreFilesThanOneMessageHoldsHandsThemOver() {
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        Application &application = viewer.application;
        const std::filesystem::path folder = m_Folder / "a-folder-whose-name-is-long-enough-for-the-test";
        QStringList files{QString::fromStdString(m_Sample.string())};
        qsizetype bytes = files.front().size();
        for (int i = 1; i < 11700; ++i) {
            files.push_back(
                QString::fromStdString((folder / QStringLiteral("missing-document-number-%1-of-the-batch.xps")
                                                     .arg(i, 5, 10, QLatin1Char('0'))
                                                     .toStdString())
                                           .string()));
            bytes += files.back().size() + 1;
        }
        QVERIFY2(bytes > qsizetype(kMaxOpenRequestBytes), qPrintable(QString::number(bytes)));

        std::unique_ptr<QProcess> later = StartProgram(viewer.environment, files);
        QVERIFY(Ends(*later));
        QVERIFY(WaitFor([&] { return application.openFailureAlert(); }));
        QCOMPARE(application.windows().size(), size_t(1));
        QCOMPARE(application.windows()[0]->document().filePath(), m_Sample);
        QMessageBox *alert = application.openFailureAlert();
        QCOMPARE(alert->text(), QStringLiteral("11699 documents could not be opened."));
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names.push_back(QStringLiteral("“missing-document-number-%1-of-the-batch.xps”")
                                .arg(i, 5, 10, QLatin1Char('0')));
        QCOMPARE(
            alert->informativeText(),
            names.join(QStringLiteral(", ")) +
                QStringLiteral(" and 11689 more.\n\nEach is not an XPS or OpenXPS document, is damaged, or "
                               "cannot be read.\n\nAt most 100 documents are opened at a time; the other "
                               "11600 were not opened."));
        alert->close();
        CloseAllWindows(application);
    }

    // A file whose name is bytes that are no UTF-8 opens by those bytes, on the first start and handed over;
    // its window shows the name as file managers do, each such byte as U+FFFD.
    void aNameThatIsNoUTF8OpensByItsBytes_data() {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("handed over") << true;
        QTest::newRow("first start") << false;
    }
    void aNameThatIsNoUTF8OpensByItsBytes() {
        QFETCH(bool, handedOver);
        ScratchFolder folder;
        const std::filesystem::path file = folder / std::string("bad\xff\xfename.xps");
        std::filesystem::copy_file(m_Sample, file);
        const QString command = QString::fromLatin1(R"("$0" "$1"/$'bad\xff\xfename.xps')");
        const QStringList arguments{QString::fromStdString(folder.Path().string())};
        if (handedOver) {
            RunningViewer viewer;
            QVERIFY(viewer.serving);
            Application &application = viewer.application;
            std::unique_ptr<QProcess> later =
                StartProgramThroughShell(viewer.environment, command, arguments);
            QVERIFY(Ends(*later));
            QVERIFY(WaitFor([&] { return application.windows().size() == 1; }));
            DocumentWindow *window = application.windows()[0];
            QCOMPARE(window->document().filePath().native(), file.native());
            QVERIFY(WaitFor([&] { return window->windowTitle().contains(QStringLiteral("(page 1 of")); }));
            QVERIFY2(window->windowTitle().startsWith(QStringLiteral("bad\uFFFD\uFFFDname.xps")),
                     qPrintable(window->windowTitle()));
            QVERIFY(!application.openFailureAlert());
            CloseAllWindows(application);
            return;
        }
        // Alone, the start converts the file for viewing into its own data folder.
        ScratchFolder home;
        std::unique_ptr<QProcess> first =
            StartProgramThroughShell(ProgramEnvironment(home.Path()), command, arguments);
        const std::filesystem::path cache = home / "data/Folivo-Files";
        const auto converted = [&] {
            for (const std::string &name : FileNames(cache))
                if (name.ends_with(".pdf") && PDFPageCount(cache / name) == 4)
                    return true;
            return false;
        };
        QVERIFY(WaitFor([&] { return converted() || first->state() == QProcess::NotRunning; }, 30000));
        QVERIFY(converted());
        QCOMPARE(::kill(pid_t(first->processId()), SIGTERM), 0);
        QVERIFY(Ends(*first));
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
