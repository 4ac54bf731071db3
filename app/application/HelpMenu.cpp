#include "application/HelpMenu.h"

#include "controls/DesktopAddress.h"
#include "platform/DesktopOpener.h"
#include "platform/LocalizedString.h"
#include "resource/XResources.h"

#include <QMenu>
#include <QUrl>

namespace {

QUrl AddressURL(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || (url.path().isEmpty() && url.host().isEmpty()))
        return QUrl();
    return url;
}

} // namespace

QMenu *CreateHelpMenu(QWidget *parent) {
    auto *menu = new QMenu(LocalizedString("HelpMenu"), parent);
    menu->setObjectName(QStringLiteral("helpMenu"));
    QAction *manual = menu->addAction(LocalizedString("UserManualTitle"));
    manual->setObjectName(QStringLiteral("UserManualHelpAction"));
    manual->setShortcut(QKeySequence::HelpContents);
    QObject::connect(manual, &QAction::triggered, menu, [parent] { UserManualHelpAction(parent); });
    QAction *support = menu->addAction(LocalizedString("ContactSupportTitle"));
    support->setObjectName(QStringLiteral("ContactSupportAction"));
    QObject::connect(support, &QAction::triggered, menu, [parent] { ContactSupportAction(parent); });
    return menu;
}

bool UserManualHelpAction(QWidget *window) {
    const std::string path = XResources::PathForResource("Folivo User Manual", "pdf");
    if (path.empty()) {
        ShowSelectableAlert(window, LocalizedString("ManualCannotOpenTitle"),
                            LocalizedString("ManualMissingMsg"));
        return false;
    }
    const QString file = QString::fromStdString(path);
    return OpenWithDesktopOrTell(window, QUrl::fromLocalFile(file), LocalizedString("ManualCannotOpenTitle"),
                                 LocalizedString("ManualCannotOpenMsg").arg(file));
}

bool ContactSupportAction(QWidget *window) {
    const QUrl url = AddressURL(LocalizedString("SupportAddress"));
    if (url.isEmpty())
        return false;
    // A mail address reads without its scheme.
    const QString shown = url.scheme() == QLatin1String("mailto") ? url.path() : url.toString();
    return OpenWithDesktopOrTell(window, url, LocalizedString("SupportCannotOpenTitle"),
                                 LocalizedString("SupportCannotOpenMsg").arg(shown));
}

bool OpenAddress(const QString &address) {
    const QUrl url = AddressURL(address);
    if (url.isEmpty())
        return false;
    OpenWithDesktop(url);
    return true;
}
