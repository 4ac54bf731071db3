// Handing addresses to the desktop's opener from a window: a link to anything but a web page or a mail
// address is opened only once the user agrees, and when no program opens an address, an alert on the window
// says so and shows what can be reached by hand, selectable for copying.
#pragma once

class QString;
class QUrl;
class QWidget;

// A window-modal alert on `window` whose texts may be selected and copied; nothing without a window.
void ShowSelectableAlert(QWidget *window, const QString &title, const QString &message);
// Hands `url` to the opener; when it cannot start, shows `title` and `message` in the alert above.
bool OpenWithDesktopOrTell(QWidget *window, const QUrl &url, const QString &title, const QString &message);
// True for addresses opened without asking: http, https and mailto.
bool OpensWithoutAsking(const QUrl &url);
// Follows a link of a page: web and mail addresses open at once; a local file or another scheme is opened
// once the question on `window`, which shows the address, is answered with Open (never without a window).
void FollowLinkAddress(QWidget *window, const QUrl &url);
