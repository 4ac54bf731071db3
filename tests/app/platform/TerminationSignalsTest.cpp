// The program stopped by SIGTERM or SIGINT while it converts a long document for viewing: the conversion
// is cancelled, the process ends normally and no temporary file stays behind.

#include "AppFixtures.h"
#include "ChildProgram.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"

#include <QProcess>
#include <QtTest>

#include <csignal>

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private:
    ScratchFolder m_Folder;
    std::filesystem::path m_Document;

private slots:
    void initTestCase() {
        m_Document = m_Folder / "Long.xps";
        WriteSampleDocument(m_Document, 3000);
    }

    void signalDuringViewingConversionCancelsItAndEndsTheProgram_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void signalDuringViewingConversionCancelsItAndEndsTheProgram() {
        QFETCH(int, signalNumber);
        ScratchFolder home;
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment(home.Path()));
        program.start(QStringLiteral(FOLIVO_PROGRAM), {QString::fromStdString(m_Document.string())});
        QVERIFY(program.waitForStarted());
        const std::filesystem::path cache = home / "data/Folivo-Files";
        // The engine has begun writing once it holds its temporary file.
        QVERIFY(WaitFor([&] {
            return !FilesOpenIn(pid_t(program.processId()), cache).empty() ||
                   program.state() == QProcess::NotRunning;
        }));
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(FileNames(cache), std::vector<std::string>{});
        QCOMPARE(FileNames(m_Folder.Path()), std::vector<std::string>{"Long.xps"});
    }
};

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"
