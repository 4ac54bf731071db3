// Paths as bytes and as text: the form the stores keep, which gives every name's bytes back and reads the
// names stored before it as they are, and file URLs that carry names that are no UTF-8.
#include "platform/PathText.h"

#include <QtTest>

#include <string>

class PathTextTest : public QObject {
    Q_OBJECT

private slots:
    void storedTextGivesTheBytesBack_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("stored");
        QTest::newRow("UTF-8, as before") << QByteArray("/docs/na\xc3\xafve \"it's\" & <1>.xps")
                                          << QStringLiteral("/docs/naïve \"it's\" & <1>.xps");
        QTest::newRow("a line break and a percent sign, as before")
            << QByteArray("/docs/a\nb%EF.xps") << QStringLiteral("/docs/a\nb%EF.xps");
        QTest::newRow("the replacement character itself, as before")
            << QByteArray("/docs/na\xef\xbf\xbdve.xps") << QStringLiteral("/docs/na\uFFFDve.xps");
        QTest::newRow("a byte that is no UTF-8")
            << QByteArray("/docs/na\xefve.xps") << QStringLiteral("file:///docs/na%EFve.xps");
        QTest::newRow("another such byte")
            << QByteArray("/docs/na\xeeve.xps") << QStringLiteral("file:///docs/na%EEve.xps");
        QTest::newRow("no UTF-8, with a space and a percent sign")
            << QByteArray("/my docs/\xff%20.xps") << QStringLiteral("file:///my%20docs/%FF%2520.xps");
        QTest::newRow("half a character")
            << QByteArray("/docs/\xc3.xps") << QStringLiteral("file:///docs/%C3.xps");
        QTest::newRow("a control character, which XML cannot hold")
            << QByteArray("/docs/ctl\x01.xps") << QStringLiteral("file:///docs/ctl%01.xps");
        QTest::newRow("a carriage return, which XML reads as a line break")
            << QByteArray("/docs/a\rb.xps") << QStringLiteral("file:///docs/a%0Db.xps");
        QTest::newRow("a code point XML excludes")
            << QByteArray("/docs/a\xef\xbf\xbe.xps") << QStringLiteral("file:///docs/a%EF%BF%BE.xps");
        QTest::newRow("a tab, as before") << QByteArray("/docs/a\tb.xps") << QStringLiteral("/docs/a\tb.xps");
        QTest::newRow("a name that looks like the escaped form")
            << QByteArray("file:///docs/na%EFve.xps")
            << QStringLiteral("file://file%3A///docs/na%25EFve.xps");
    }
    void storedTextGivesTheBytesBack() {
        QFETCH(QByteArray, path);
        QFETCH(QString, stored);
        const std::filesystem::path file = path.toStdString();
        QCOMPARE(PathStoreText(file), stored);
        QCOMPARE(QByteArray::fromStdString(PathOfStoreText(stored).native()), path);
    }

    // Every byte but NUL, alone in a name and after a character of two bytes.
    void everyByteComesBack() {
        for (int byte = 1; byte < 256; ++byte) {
            for (const std::string &before : {std::string(), std::string("\xc3\xa9")}) {
                const std::filesystem::path file = "/d/" + before + std::string(1, char(byte)) + ".xps";
                QCOMPARE(PathOfStoreText(PathStoreText(file)).native(), file.native());
                QCOMPARE(PathOfLocalURL(LocalFileURL(file)).native(), file.native());
            }
        }
    }

    void fileURLsCarryTheBytes() {
        const std::filesystem::path file = std::string("/my docs/na\xefve.xps");
        const QUrl url = LocalFileURL(file);
        QCOMPARE(url.toEncoded(), QByteArray("file:///my%20docs/na%EFve.xps"));
        QCOMPARE(PathOfLocalURL(url).native(), file.native());
        // A URL as a drag brings it, and one of a UTF-8 name.
        QCOMPARE(PathOfLocalURL(QUrl::fromEncoded("file:///tmp/na%EEve.xps")).native(),
                 std::string("/tmp/na\xeeve.xps"));
        QCOMPARE(PathOfLocalURL(QUrl::fromLocalFile(QStringLiteral("/tmp/naïve #1.xps"))).native(),
                 std::string("/tmp/na\xc3\xafve #1.xps"));
        QVERIFY(PathOfLocalURL(QUrl(QStringLiteral("https://example.org/a.xps"))).empty());
        // Shown with U+FFFD.
        QCOMPARE(PathText(file), QStringLiteral("/my docs/na\uFFFDve.xps"));
    }
};

QTEST_MAIN(PathTextTest)
#include "PathTextTest.moc"
