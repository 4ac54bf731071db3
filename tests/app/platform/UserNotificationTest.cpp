// Desktop notifications: sent to the freedesktop notification service of a private session bus that the
// test starts with dbus-daemon, and refused cleanly without a bus or without the service.
#include "platform/UserNotification.h"
#include "AppFixtures.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <mutex>

// Stands in for the desktop's notification server: records what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList Received() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Received;
    }

public slots:
    uint Notify(const QString &application, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Received << application << summary << body << hints.value("sound-name").toString();
        return 7;
    }

private:
    std::mutex m_Mutex;
    QStringList m_Received;
};

// The fake server registered on the bus, answering on a thread of its own while the caller waits.
class ServerOnBus {
public:
    explicit ServerOnBus(const QString &address)
        : m_Connection(QDBusConnection::connectToBus(address, "server")) {
        m_Server.moveToThread(&m_Thread);
        m_Thread.start();
        QVERIFY(m_Connection.registerObject("/org/freedesktop/Notifications", &m_Server,
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(m_Connection.registerService("org.freedesktop.Notifications"));
    }
    ~ServerOnBus() {
        m_Connection.unregisterService("org.freedesktop.Notifications");
        m_Connection.unregisterObject("/org/freedesktop/Notifications");
        m_Thread.quit();
        m_Thread.wait();
    }
    QStringList Received() { return m_Server.Received(); }

private:
    QThread m_Thread;
    FakeNotificationServer m_Server;
    QDBusConnection m_Connection;
};

class UserNotificationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName("Folivo");
        m_Bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(m_Bus.waitForStarted(10000));
        QVERIFY(m_Bus.waitForReadyRead(10000));
        m_Address = QString::fromUtf8(m_Bus.readLine()).trimmed();
        QVERIFY(!m_Address.isEmpty());
    }

    void cleanupTestCase() {
        m_Bus.terminate();
        m_Bus.waitForFinished(10000);
    }

    void withoutABusNothingIsSentAndNothingWaits() {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!PostUserNotification("Converted", "Report.xps", QDBusConnection("never connected")));
        QVERIFY(timer.elapsed() < kNotificationTimeoutMs);
    }

    void aBusWithoutTheServiceRefusesAtOnce() {
        const QDBusConnection bus = QDBusConnection::connectToBus(m_Address, "client without service");
        QVERIFY(bus.isConnected());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!PostUserNotification("Converted", "Report.xps", bus));
        QVERIFY(timer.elapsed() < kNotificationTimeoutMs);
    }

    void theServiceShowsTitleAndTextOfThisApplicationWithItsSound() {
        ServerOnBus server(m_Address);
        const QDBusConnection bus = QDBusConnection::connectToBus(m_Address, "client");
        QVERIFY(PostUserNotification("Conversion finished", "Report.xps → Report.pdf", bus));
        QCOMPARE(server.Received(), (QStringList{"Folivo", "Conversion finished", "Report.xps → Report.pdf",
                                                 "message-new-instant"}));
    }

    void aCallFromAnotherThreadWaitsForTheMainThreadToSendIt() {
        ServerOnBus server(m_Address);
        const QDBusConnection bus = QDBusConnection::connectToBus(m_Address, "worker client");
        bool posted = false;
        QThread *worker =
            QThread::create([&] { posted = PostUserNotification("Converted", "Report.xps", bus); });
        worker->start();
        // The main thread's event loop runs meanwhile and sends it.
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
        delete worker;
        QVERIFY(posted);
        QCOMPARE(server.Received().value(1), QString("Converted"));
    }

private:
    QProcess m_Bus;
    QString m_Address;
};

QTEST_MAIN(UserNotificationTest)
#include "UserNotificationTest.moc"
