// The program's command line as Linux programs answer it: --help and --version on standard output with
// status 0, an unknown option named on standard error with status 2, all without a window, a display or a
// word to a running viewer; "--" before names that begin with "-"; file names kept as their bytes; the Qt
// toolkit's own options passed on to it.
#include "application/CommandLine.h"
#include "AppFixtures.h"
#include "RunningViewer.h"
#include "SampleDocument.h"
#include "viewer/DocumentWindow.h"

#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

using Arguments = QList<QByteArray>;

std::vector<std::string> Strings(const Arguments &arguments) {
    std::vector<std::string> strings;
    for (const QByteArray &argument : arguments)
        strings.push_back(argument.toStdString());
    return strings;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void theArgumentsAreReadAsTheirBytes_data() {
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<Arguments>("files");
        QTest::addColumn<Arguments>("toolkit"); // after the program's name
        QTest::addColumn<QString>("error");
        const int open = int(CommandLine::Request::Open), help = int(CommandLine::Request::Help),
                  version = int(CommandLine::Request::Version), invalid = int(CommandLine::Request::Invalid);
        const QString none;
        const QString unknown =
            QStringLiteral("folivo: unknown option '%1'\nTry 'folivo --help' for more information.\n");
        QTest::newRow("no argument") << Arguments{} << open << Arguments{} << Arguments{} << none;
        QTest::newRow("files") << Arguments{"a.xps", "/b/c.oxps"} << open << Arguments{"a.xps", "/b/c.oxps"}
                               << Arguments{} << none;
        QTest::newRow("--help") << Arguments{"--help"} << help << Arguments{} << Arguments{} << none;
        QTest::newRow("-h after a file")
            << Arguments{"a.xps", "-h"} << help << Arguments{} << Arguments{} << none;
        QTest::newRow("--version") << Arguments{"--version"} << version << Arguments{} << Arguments{} << none;
        QTest::newRow("the first request decides")
            << Arguments{"--version", "-x", "--help"} << version << Arguments{} << Arguments{} << none;
        QTest::newRow("-x") << Arguments{"-x"} << invalid << Arguments{} << Arguments{} << unknown.arg("-x");
        QTest::newRow("unknown after a file")
            << Arguments{"a.xps", "--open"} << invalid << Arguments{} << Arguments{} << unknown.arg("--open");
        QTest::newRow("--help with a value")
            << Arguments{"--help=all"} << invalid << Arguments{} << Arguments{} << unknown.arg("--help=all");
        QTest::newRow("names after --") << Arguments{"--", "-x.xps", "--help", "--"} << open
                                        << Arguments{"-x.xps", "--help", "--"} << Arguments{} << none;
        QTest::newRow("a lone -") << Arguments{"-"} << open << Arguments{"-"} << Arguments{} << none;
        QTest::newRow("the toolkit's options")
            << Arguments{"-platform", "offscreen", "a.xps", "--style=fusion", "-reverse", "--display", ":1"}
            << open << Arguments{"a.xps"}
            << Arguments{"-platform", "offscreen", "--style=fusion", "-reverse", "--display", ":1"} << none;
        QTest::newRow("a toolkit option after --")
            << Arguments{"--", "-reverse"} << open << Arguments{"-reverse"} << Arguments{} << none;
        QTest::newRow("a toolkit option without its value")
            << Arguments{"a.xps", "-style"} << invalid << Arguments{} << Arguments{}
            << QStringLiteral("folivo: the option '-style' needs a value\nTry 'folivo --help' for more "
                              "information.\n");
        QTest::newRow("bytes that are no UTF-8")
            << Arguments{"bad\xff\xfename.xps", "\xc3"} << open << Arguments{"bad\xff\xfename.xps", "\xc3"}
            << Arguments{} << none;
    }
    void theArgumentsAreReadAsTheirBytes() {
        QFETCH(Arguments, arguments);
        QFETCH(int, request);
        QFETCH(Arguments, files);
        QFETCH(Arguments, toolkit);
        QFETCH(QString, error);
        std::vector<const char *> argv{"/usr/bin/folivo"};
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        const CommandLine line = ReadCommandLine(int(argv.size()), argv.data());
        QCOMPARE(int(line.request), request);
        std::vector<std::string> read;
        for (const std::filesystem::path &file : line.files)
            read.push_back(file.native());
        QCOMPARE(read, Strings(files));
        if (request == int(CommandLine::Request::Open)) {
            std::vector<std::string> expected{"/usr/bin/folivo"};
            for (const std::string &argument : Strings(toolkit))
                expected.push_back(argument);
            QCOMPARE(line.toolkitArguments, expected);
        }
        QCOMPARE(QString::fromStdString(line.error), error);
    }

    // The help names exactly the toolkit's options that are taken: those Qt 6 documents for every program
    // (its QGuiApplication and QApplication pages), and none of the older X11 ones it no longer documents.
    void theHelpNamesExactlyTheToolkitOptionsTaken() {
        const QStringList help = QString::fromStdString(CommandLineHelp()).split(QLatin1Char('\n'));
        const qsizetype heading = help.indexOf(QStringLiteral("Options passed on to the Qt toolkit (also "
                                                              "written with \"--\"):"));
        QVERIFY(heading > 0);
        // Each line below the heading names one option, and its value when it takes one.
        QStringList named;
        for (qsizetype i = heading + 1; i < help.size() && !help[i].isEmpty(); ++i) {
            const QStringList words = help[i].simplified().split(QLatin1Char(' '));
            QVERIFY2(words[0].startsWith(QLatin1Char('-')), qPrintable(help[i]));
            // "-style=STYLE" names "-style=".
            const qsizetype equals = words[0].indexOf(QLatin1Char('='));
            named << (equals < 0 ? words[0] : words[0].left(equals + 1));
            std::vector<const char *> argv{"folivo"};
            const QByteArray option = words[0].toUtf8();
            argv.push_back(option.constData());
            const bool takesValue = words.size() > 1 && !words[1].startsWith(QLatin1Char('('));
            if (takesValue)
                argv.push_back("value");
            const CommandLine line = ReadCommandLine(int(argv.size()), argv.data());
            QVERIFY2(line.request == CommandLine::Request::Open, qPrintable(help[i]));
            QCOMPARE(line.toolkitArguments.size(), argv.size());
            QVERIFY(line.files.empty());
        }
        QStringList documented = {"-platform",        "-platformpluginpath",
                                  "-platformtheme",   "-plugin",
                                  "-qwindowgeometry", "-qwindowicon",
                                  "-qwindowtitle",    "-reverse",
                                  "-session",         "-display",
                                  "-geometry",        "-style",
                                  "-style=",          "-stylesheet",
                                  "-stylesheet=",     "-widgetcount",
                                  "-qmljsdebugger="};
        documented.sort();
        named.sort();
        QCOMPARE(named, documented);
        // Older X11 options are refused, and the help does not name them.
        for (const char *option : {"-title", "-icon", "-name", "-nograb", "-dograb", "-visual", "-sync"}) {
            const char *argv[] = {"folivo", option, "X"};
            const CommandLine line = ReadCommandLine(3, argv);
            QCOMPARE(line.request, CommandLine::Request::Invalid);
            QVERIFY2(
                QString::fromStdString(line.error)
                    .startsWith(QStringLiteral("folivo: unknown option '%1'").arg(QLatin1String(option))),
                line.error.c_str());
            QVERIFY(!named.contains(QLatin1String(option)));
        }
    }

    // The program itself, with no display at all, and beside a running viewer that must hear nothing.
    void theProgramAnswersWithoutAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("viewerRuns");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString usage = QStringLiteral("^Usage: folivo \\[OPTION\\.\\.\\.\\] \\[FILE\\.\\.\\.\\]\n.*\n "
                                             " -h, --help .*\n  --version .*\n  -- .*\n$");
        const QString unknown =
            QStringLiteral("^folivo: unknown option '%1'\nTry 'folivo --help' for more information\\.\n$");
        for (const bool viewerRuns : {false, true}) {
            const char *where = viewerRuns ? "a viewer runs" : "no display";
            QTest::addRow("--help, %s", where) << QStringList{"--help"} << viewerRuns << 0 << usage << "^$";
            QTest::addRow("-h, %s", where) << QStringList{"-h"} << viewerRuns << 0 << usage << "^$";
            QTest::addRow("--version, %s", where)
                << QStringList{"--version"} << viewerRuns << 0 << "^Folivo [0-9]+\\.[0-9]+(\\.[0-9]+)?\n$"
                << "^$";
            QTest::addRow("-x, %s", where)
                << QStringList{"-x"} << viewerRuns << 2 << "^$" << unknown.arg("-x");
            QTest::addRow("an unknown option among files, %s", where)
                << QStringList{"a.xps", "--no-such-option", "b.xps"} << viewerRuns << 2 << "^$"
                << unknown.arg("--no-such-option");
        }
    }
    void theProgramAnswersWithoutAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, viewerRuns);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        std::unique_ptr<RunningViewer> viewer;
        ScratchFolder home;
        QProcessEnvironment environment = ProgramEnvironment(home.Path());
        if (viewerRuns) {
            viewer = std::make_unique<RunningViewer>();
            QVERIFY(viewer->serving);
            environment = viewer->environment;
        } else {
            // A window would need a display that is not there.
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        std::unique_ptr<QProcess> program = StartProgram(environment, arguments);
        QVERIFY(WaitFor([&] { return program->state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), status);
        const QString shown = QString::fromLocal8Bit(program->readAllStandardOutput());
        const QString told = QString::fromLocal8Bit(program->readAllStandardError());
        QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption)
                     .match(shown)
                     .hasMatch(),
                 qPrintable(shown));
        QVERIFY2(QRegularExpression(error).match(told).hasMatch(), qPrintable(told));
        if (viewer) {
            QTest::qWait(300);
            QVERIFY(!viewer->application.openFailureAlert());
            QVERIFY(viewer->application.windows().empty());
        }
    }

    // After "--" a name that begins with "-" is a file, handed to the running viewer like any other.
    void aFileNamedLikeAnOptionOpensAfterTheEndOfOptions() {
        RunningViewer viewer;
        QVERIFY(viewer.serving);
        ScratchFolder folder;
        WriteSampleDocument(folder / "-x.xps");
        std::unique_ptr<QProcess> later = StartProgram(viewer.environment, {"--", "-x.xps"}, folder.Path());
        QVERIFY(Ends(*later));
        QCOMPARE(later->readAllStandardOutput(), QByteArray());
        QCOMPARE(later->readAllStandardError(), QByteArray());
        QVERIFY(WaitFor([&] { return viewer.application.windows().size() == 1; }));
        QCOMPARE(viewer.application.windows()[0]->document().filePath(), folder / "-x.xps");
        QTest::qWait(300);
        QVERIFY(!viewer.application.openFailureAlert());
        CloseAllWindows(viewer.application);
    }
};

QTEST_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
