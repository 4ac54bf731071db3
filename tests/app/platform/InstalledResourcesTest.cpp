// A start refuses an installation whose resource folder lacks the extension table or a colour profile, and
// says which files are missing.

#include "platform/InstalledResources.h"
#include "AppFixtures.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "ScopedEnvironment.h"
#include "ScratchFolder.h"
#include "color/XICCProfileRegistry.h"

#include <QProcess>
#include <QtTest>

namespace {

// The installed resource folder of the build; each row copies its real files from here before
// damaging one.
const std::filesystem::path kResources = FOLIVO_APP_RESOURCES;

} // namespace

class InstalledResourcesTest : public QObject {
    Q_OBJECT

private slots:
    // A damaged file counts the same as an absent one. The expected names always keep the order
    // table, CMYK profile, gray profile, and an empty list means the start may go ahead.
    void missingOrDamagedResourcesAreNamed_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("whole folder")
            << "folder" << QStringList{"ImageExtension.plist", "USWebCoatedSWOP.icc", "GenericGray.icc"};
        QTest::newRow("table not an array") << "table" << QStringList{"ImageExtension.plist"};
        QTest::newRow("CMYK profile not a profile") << "cmyk" << QStringList{"USWebCoatedSWOP.icc"};
        QTest::newRow("gray profile missing") << "gray" << QStringList{"GenericGray.icc"};
        QTest::newRow("nothing") << "none" << QStringList{};
    }
    void missingOrDamagedResourcesAreNamed() {
        QFETCH(QString, damage);
        QFETCH(QStringList, missing);
        ScratchFolder folder;
        // Every row except "folder" starts from all three good files; the "folder" row leaves the
        // scratch folder empty.
        if (damage != "folder")
            for (const char *name : {"ImageExtension.plist", "USWebCoatedSWOP.icc", "GenericGray.icc"})
                std::filesystem::copy_file(kResources / name, folder / name);
        if (damage == "table")
            WriteFileBytes(folder / "ImageExtension.plist",
                           std::string_view("<plist version=\"1.0\"><dict/></plist>"));
        if (damage == "cmyk")
            WriteFileBytes(folder / "USWebCoatedSWOP.icc", std::string_view("not a profile"));
        if (damage == "gray")
            std::filesystem::remove(folder / "GenericGray.icc");
        // Makes the scratch folder the resource folder that MissingResources checks during this
        // row.
        const ScopedEnvironment resources("FOLIVO_RESOURCES", folder.Path().c_str());
        // Profiles loaded for an earlier row stay in the registry.
        XICCProfileRegistry::DestroyInstance();
        QCOMPARE(MissingResources(), missing);
        // Destroyed again so that profiles read from this scratch folder are not left in the
        // registry after the row.
        XICCProfileRegistry::DestroyInstance();
    }

    // The start names the missing files on standard error, shows no document, and ends unsuccessfully.
    void aStartWithoutResourcesIsRefused() {
        // The resource folder given to the program is empty, so all three files are missing.
        ScratchFolder home, empty;
        const std::filesystem::path sample = home / "Folivo Sample.xps";
        WriteSampleDocument(sample);
        QProcessEnvironment environment = ProgramEnvironment(home.Path());
        environment.insert(QStringLiteral("FOLIVO_RESOURCES"), QString::fromStdString(empty.Path().string()));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(FOLIVO_PROGRAM), {QString::fromStdString(sample.string())});
        QVERIFY(program.waitForStarted());
        QByteArray said;
        // Standard error is gathered across reads, since each read returns only the bytes that are
        // new.
        QVERIFY(WaitFor(
            [&] {
                said += program.readAllStandardError();
                return said.contains("GenericGray.icc") || program.state() == QProcess::NotRunning;
            },
            30000));
        for (const char *name : {"ImageExtension.plist", "USWebCoatedSWOP.icc", "GenericGray.icc"})
            QVERIFY2(said.contains(name), said.constData());
        // The message also names the folder that was searched.
        QVERIFY2(said.contains(empty.Path().c_str()), said.constData());
        // The alert stays until it is answered; a stop request answers it.
        QVERIFY(program.state() == QProcess::Running);
        // The process must still be running here: the alert waits for an answer, and the stop
        // request gives one.
        program.terminate();
        QVERIFY(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000));
        // A normal exit with code 1, rather than a crash exit, shows the program handled the stop
        // request itself.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        // Nothing was opened: no PDF of the sample was made.
        for (const auto &entry : std::filesystem::recursive_directory_iterator(home.Path()))
            QVERIFY2(entry.path().extension() != ".pdf", entry.path().c_str());
    }
};

QTEST_MAIN(InstalledResourcesTest)
#include "InstalledResourcesTest.moc"
