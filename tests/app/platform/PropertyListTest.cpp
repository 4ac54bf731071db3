// Property lists read and written as Qt values, checked against Python's plistlib as the independent
// reader and writer.
#include "platform/PropertyList.h"
#include "AppFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

namespace {

QString Python(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start("python3", QStringList{"-c", program} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return "failed: " + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class PropertyListTest : public QObject {
    Q_OBJECT

private slots:
    void everyTypeReachesAnIndependentReader() {
        ScratchFolder folder;
        const QString path = QString::fromStdString((folder.Path() / "State.plist").string());
        const QDateTime when(QDate(2024, 3, 5), QTime(6, 7, 8), QTimeZone::utc());
        const QVariantMap root{
            {"name", QString("Überblick.xps")},
            {"page", 42},
            {"offset", qlonglong(-7)},
            {"zoom", 1.25},
            {"sidebar", true},
            {"when", when},
            {"bytes", QByteArray("\x00\x01\xff", 3)},
            {"frames", QVariantList{QVariantMap{{"x", 10}}, QString("b")}},
        };
        QVERIFY(WritePropertyList(path, root));

        const QString seen =
            Python("import plistlib,sys\n"
                   "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                   "print(d['name'],d['page'],d['offset'],d['zoom'],d['sidebar'],"
                   "d['when'].isoformat(),d['bytes'].hex(),d['frames'][0]['x'],d['frames'][1])",
                   {path});
        QCOMPARE(seen, QString("Überblick.xps 42 -7 1.25 True 2024-03-05T06:07:08 0001ff 10 b"));

        const auto back = ReadPropertyList(path);
        QVERIFY(back.has_value());
        const QVariantMap map = back->toMap();
        QCOMPARE(map.value("name").toString(), QString("Überblick.xps"));
        QCOMPARE(map.value("page").toLongLong(), 42);
        QCOMPARE(map.value("offset").toLongLong(), -7);
        QCOMPARE(map.value("zoom").toDouble(), 1.25);
        QCOMPARE(map.value("sidebar").toBool(), true);
        QCOMPARE(map.value("when").toDateTime(), when);
        QCOMPARE(map.value("bytes").toByteArray(), QByteArray("\x00\x01\xff", 3));
        QCOMPARE(map.value("frames").toList().value(0).toMap().value("x").toLongLong(), 10);
    }

    void readsListsWrittenElsewhereInEitherForm_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("xml") << "FMT_XML";
        QTest::newRow("binary") << "FMT_BINARY";
    }
    void readsListsWrittenElsewhereInEitherForm() {
        QFETCH(QString, format);
        ScratchFolder folder;
        const QString path = QString::fromStdString((folder.Path() / "Other.plist").string());
        QCOMPARE(
            Python("import plistlib,sys\n"
                   "plistlib.dump({'/a/b.xps':{'RefCount':3,'URLData':b'/a/b.xps'}},open(sys.argv[1],'wb'),"
                   "fmt=plistlib." +
                       format + ")",
                   {path}),
            QString());
        const auto root = ReadPropertyList(path);
        QVERIFY(root.has_value());
        const QVariantMap entry = root->toMap().value("/a/b.xps").toMap();
        QCOMPARE(entry.value("RefCount").toLongLong(), 3);
        QCOMPARE(entry.value("URLData").toByteArray(), QByteArray("/a/b.xps"));
    }

    void damagedOrMissingFilesGiveNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("cut short") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>");
        QTest::newRow("nested too deep") << QByteArray("<plist><array>")
                                                .repeated(1)
                                                .append(QByteArray("<array>").repeated(200) +
                                                        QByteArray("</array>").repeated(201) + "</plist>");
    }
    void damagedOrMissingFilesGiveNothing() {
        QFETCH(QByteArray, bytes);
        ScratchFolder folder;
        const QString path = QString::fromStdString((folder.Path() / "Bad.plist").string());
        WriteBytes(path, bytes);
        QVERIFY(!ReadPropertyList(path).has_value());
        QVERIFY(!ReadPropertyList(path + ".missing").has_value());
    }

    void aStringHoldingANulByteIsDamaged() {
        // libplist asserts when such a string is copied out.
        ScratchFolder folder;
        const QString path = QString::fromStdString((folder.Path() / "Nul.plist").string());
        const char xml[] = "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>a\0b</string></plist>";
        WriteBytes(path, QByteArray(xml, sizeof xml - 1));
        PropertyListFailure failure = PropertyListFailure::None;
        QVERIFY(!ReadPropertyList(path, &failure));
        QCOMPARE(failure, PropertyListFailure::Damaged);
    }

    void aValueThatCannotBeStoredLeavesTheFileAsItWas() {
        ScratchFolder folder;
        const QString path = QString::fromStdString((folder.Path() / "Kept.plist").string());
        QVERIFY(WritePropertyList(path, QVariantMap{{"a", 1}}));
        const QByteArray before = FileBytes(path);
        QVERIFY(!WritePropertyList(
            path, QVariantMap{{"a", QVariantMap{{"b", QVariant::fromValue(QPoint(1, 2))}}}}));
        QCOMPARE(FileBytes(path), before);
        QVERIFY(!WritePropertyList(QString::fromStdString((folder.Path() / "no" / "such.plist").string()),
                                   QVariantMap{{"a", 1}}));
    }
};

QTEST_GUILESS_MAIN(PropertyListTest)
#include "PropertyListTest.moc"
