#include "platform/UserNotification.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace {

bool Notify(const QString &title, const QString &text, const QDBusConnection &bus) {
    if (!bus.isConnected())
        return false;
    QDBusMessage message =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    const QVariantMap hints{{"sound-name", QString("message-new-instant")}};
    message << QCoreApplication::applicationName() << 0u << QString() << title << text << QStringList()
            << hints << -1;
    const QDBusMessage reply = bus.call(message, QDBus::Block, kNotificationTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool PostUserNotification(const QString &title, const QString &text) {
    return PostUserNotification(title, text, QDBusConnection::sessionBus());
}

bool PostUserNotification(const QString &title, const QString &text, const QDBusConnection &bus) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        return Notify(title, text, bus);
    bool posted = false;
    QMetaObject::invokeMethod(
        application, [&] { posted = Notify(title, text, bus); }, Qt::BlockingQueuedConnection);
    return posted;
}
