// Desktop notifications through the freedesktop notification service on the session bus.
#pragma once

#include <QDBusConnection>
#include <QString>

// Shows `title` and `text` as a notification of this application with the desktop's sound for a new
// message. Sent from the main thread: a call from another thread waits for it. False when there is no
// session bus, or the notification service is missing or did not accept it within kNotificationTimeoutMs.
bool PostUserNotification(const QString &title, const QString &text);
// The same over `bus`.
bool PostUserNotification(const QString &title, const QString &text, const QDBusConnection &bus);

inline constexpr int kNotificationTimeoutMs = 3000;
