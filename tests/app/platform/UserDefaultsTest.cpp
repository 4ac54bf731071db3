// The user defaults over the one Defaults.plist, read back by Python's plistlib as the independent reader;
// written where they change when no thread can be had for the writer.
#include "platform/UserDefaults.h"
#include "AppFixtures.h"
#include "FolderCreations.h"
#include "ThreadStartFailures.h"
#include "platform/PropertyList.h"
#include "platform/PropertyListWriter.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// The file's keys and values as plistlib reads them, sorted by key, once every change is on disk.
QString Keys(const std::filesystem::path &file) {
    FlushPropertyListWrites();
    QProcess process;
    process.start("python3", {"-c",
                              "import plistlib,sys\n"
                              "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                              "print(' '.join(k+'='+str(d[k]) for k in sorted(d)))",
                              QString::fromStdString(file.string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return "failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray Bytes(const std::filesystem::path &file) {
    FlushPropertyListWrites();
    QFile in(QString::fromStdString(file.string()));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("missing");
}

} // namespace

class UserDefaultsTest : public QObject {
    Q_OBJECT

private slots:
    // The first test, before the writer has a thread: refused one, it writes each change as it is made.
    void withoutAThreadForTheWriterAChangeIsWrittenAtOnce() {
        PrivateDataHome home;
        const QString file = QString::fromStdString(home.DefaultsFile().string());
        const ThreadStartFailures refusals(0);
        SetUserDefault("CollectionsZoom", 1.5);
        QCOMPARE(refusals.Refused(), 1);
        std::optional<QVariant> written = ReadPropertyList(file);
        QVERIFY(written);
        QCOMPARE(written->toMap().value("CollectionsZoom"), QVariant(1.5));
        RemoveUserDefault("CollectionsZoom");
        written = ReadPropertyList(file);
        QVERIFY(written);
        QVERIFY(written->toMap().isEmpty());
    }

    void setGetAndRemoveShareTheOneFile() {
        PrivateDataHome home;
        QCOMPARE(QString::fromStdString(home.DefaultsFile().string()), UserDefaultsPath());
        RemoveUserDefault("CollectionsZoom");
        QVERIFY(!std::filesystem::exists(home.DefaultsFile()));

        SetUserDefault("CollectionsZoom", 1.5);
        SetUserDefault("DocumentDisplayType", 2);
        QCOMPARE(Keys(home.DefaultsFile()), QString("CollectionsZoom=1.5 DocumentDisplayType=2"));
        QCOMPARE(GetUserDefault("CollectionsZoom").toDouble(), 1.5);

        RemoveUserDefault("CollectionsZoom");
        QCOMPARE(Keys(home.DefaultsFile()), QString("DocumentDisplayType=2"));
        QVERIFY(!GetUserDefault("CollectionsZoom").isValid());
        QCOMPARE(GetUserDefault("DocumentDisplayType").toInt(), 2);

        // A key that is not there changes nothing.
        const QByteArray before = Bytes(home.DefaultsFile());
        RemoveUserDefault("CollectionsZoom");
        QCOMPARE(Bytes(home.DefaultsFile()), before);
    }

    void valuesTheViewerDoesNotOwnAreKeptExactly_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("binary") << QStringLiteral("FMT_BINARY");
        QTest::newRow("XML") << QStringLiteral("FMT_XML");
    }
    void valuesTheViewerDoesNotOwnAreKeptExactly() {
        QFETCH(QString, format);
        PrivateDataHome home;
        std::filesystem::create_directories(home.DefaultsFile().parent_path());
        // Dates a 32-bit count of seconds from 2001 cannot hold, either side of it and at its edge, at any
        // depth; integers at the ends of their range.
        const QString script =
            QStringLiteral("import plistlib,sys,datetime\n"
                           "D=datetime.datetime\n"
                           "v={'Far': D(2150, 1, 1), 'Early': D(1800, 6, 1, 12, 30, 15), 'Before1901': "
                           "D(1901, 12, 13, 20, 45, 51),"
                           " 'After2038': [D(2038, 1, 19, 3, 14, 8), D(9999, 12, 31)], 'Nested': {'When': "
                           "D(1066, 10, 14, 9)},"
                           " 'Big': 2**63 - 1, 'Small': -5}\n"
                           "if sys.argv[2] == 'write':\n"
                           "    open(sys.argv[1], 'wb').write(plistlib.dumps(v, fmt=plistlib.%1))\n"
                           "else:\n"
                           "    del v['Small']\n"
                           "    v['CollectionsZoom'] = 1.5\n"
                           "    d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                           "    print('same' if d == v else d)\n")
                .arg(format);
        const auto run = [&](const char *step) {
            FlushPropertyListWrites();
            QProcess python;
            python.start("python3",
                         {"-c", script, QString::fromStdString(home.DefaultsFile().string()), step});
            if (!python.waitForFinished(60000) || python.exitCode() != 0)
                return "failed: " + QString::fromUtf8(python.readAllStandardError());
            return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
        };
        QCOMPARE(run("write"), QString());
        SetUserDefault("CollectionsZoom", 1.5);
        RemoveUserDefault("Small");
        QCOMPARE(run("check"), QStringLiteral("same"));
        QVERIFY(Bytes(home.DefaultsFile()).startsWith("<?xml"));
        QCOMPARE(GetUserDefault("CollectionsZoom").toDouble(), 1.5);
    }

    void aDamagedFileIsKeptAsideByARemoval() {
        PrivateDataHome home;
        std::filesystem::create_directories(home.DefaultsFile().parent_path());
        QFile file(QString::fromStdString(home.DefaultsFile().string()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<plist><dict><key>Collections");
        file.close();
        // The damaged file is renamed aside: no empty file of its new name ever shows.
        FolderCreations created(home.DefaultsFile().parent_path());
        RemoveUserDefault("Collections");
        QVERIFY(created.Visible().empty());
        QVERIFY(!std::filesystem::exists(home.DefaultsFile()));
        QCOMPARE(Bytes(home.DefaultsFile().parent_path() / "Defaults damaged.plist"),
                 QByteArray("<plist><dict><key>Collections"));
    }
};

QTEST_MAIN(UserDefaultsTest)
#include "UserDefaultsTest.moc"
