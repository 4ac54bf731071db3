// The program stopped by SIGTERM or SIGINT while it converts a long document for viewing: the conversion
// is cancelled, the process ends normally and no temporary file stays behind; stopped while it shows one,
// the view left is in the defaults file once the process has ended.

#include "AppFixtures.h"
#include "ChildProgram.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "platform/PropertyList.h"
#include "platform/TerminationSignals.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    std::filesystem::path m_Document;

    // Starts the viewer on the file, its folders below `home`; sends it the signal once `ready` holds; true
    // when it was still running then and ended normally with status 0.
    static bool EndsNormallyOnSignal(const std::filesystem::path &home, const std::filesystem::path &file,
                                     int signalNumber, const std::function<bool(pid_t)> &ready) {
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(home));
        program.start(QStringLiteral(FOLIVO_PROGRAM), {QString::fromStdString(file.string())});
        if (!program.waitForStarted())
            return false;
        const pid_t id = pid_t(program.processId());
        WaitFor([&] { return ready(id) || program.state() == QProcess::NotRunning; });
        return program.state() == QProcess::Running && ::kill(id, signalNumber) == 0 &&
               program.waitForFinished(60000) && program.exitStatus() == QProcess::NormalExit &&
               program.exitCode() == 0;
    }

    static void AddSignalRows() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

private slots:
    void initTestCase() {
        m_Document = m_Folder / "Long.xps";
        WriteSampleDocument(m_Document, 3000);
    }

    // A main thread that never takes the signal up (it waits for something that will not come) is still
    // ended by it, as without a handler.
    void aSignalNotTakenUpStillEndsTheProgram_data() { AddSignalRows(); }
    void aSignalNotTakenUpStillEndsTheProgram() {
        QFETCH(int, signalNumber);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            TerminationSignals handlers;
            ::raise(signalNumber);
            // Stuck: the event loop never runs to read the pipe.
            for (;;)
                ::pause();
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signalNumber);
    }

    void signalDuringViewingConversionCancelsItAndEndsTheProgram_data() { AddSignalRows(); }
    void signalDuringViewingConversionCancelsItAndEndsTheProgram() {
        QFETCH(int, signalNumber);
        ScratchFolder home;
        const std::filesystem::path cache = home / "data/Folivo-Files";
        // The engine has begun writing once it holds its temporary file.
        QVERIFY(EndsNormallyOnSignal(home.Path(), m_Document, signalNumber,
                                     [&](pid_t program) { return !FilesOpenIn(program, cache).empty(); }));
        QCOMPARE(FileNames(cache), std::vector<std::string>{});
        QCOMPARE(FileNames(m_Folder.Path()), std::vector<std::string>{"Long.xps"});
    }

    void theViewLeftIsOnDiskOnceTheSignalHasEndedTheProgram_data() { AddSignalRows(); }
    void theViewLeftIsOnDiskOnceTheSignalHasEndedTheProgram() {
        QFETCH(int, signalNumber);
        ScratchFolder home;
        const std::filesystem::path sample = home / "Short.xps";
        WriteSampleDocument(sample, 4);
        // A value of another program's makes every write of the file a slow one.
        const QString defaultsFile = QString::fromStdString((home / "config/Folivo/Defaults.plist").string());
        const QByteArray padding(8 << 20, 'x');
        std::filesystem::create_directories(home / "config/Folivo");
        QVERIFY(WritePropertyList(defaultsFile, QVariantMap{{"Padding", padding}}));
        // The document is shown once Collections lists it.
        const std::filesystem::path collections = home / "data/Folivo-Info/Collections.plist";
        QVERIFY(EndsNormallyOnSignal(home.Path(), sample, signalNumber, [&](pid_t) {
            return ReadFileBytes(collections).find("Short.xps") != std::string::npos;
        }));
        const std::optional<QVariant> defaults = ReadPropertyList(defaultsFile);
        QVERIFY(defaults);
        QVERIFY(defaults->toMap().value("Padding") == padding);
        const QVariantMap entry = defaults->toMap()
                                      .value("Queltofilesinfo")
                                      .toMap()
                                      .value(QString::fromStdString(sample.string()))
                                      .toMap();
        QCOMPARE(entry.value("PDFPageIndex"), QVariant(qlonglong(1)));
        QCOMPARE(entry.value("DocumentDisplayType"), QVariant(qlonglong(2)));
        QCOMPARE(defaults->toMap().value("DocumentDisplayType"), QVariant(qlonglong(2)));
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
