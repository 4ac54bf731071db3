#include "application/HelpMenu.h"

#include "platform/DesktopOpener.h"
#include "platform/LocalizedString.h"
#include "resource/XResources.h"

#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace {

// A window-modal alert whose texts may be selected and copied.
void ShowHelpAlert(QWidget *window, const QString &title, const QString &message) {
    if (!window)
        return;
    auto *alert =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Folivo"), title, QMessageBox::Ok, window);
    alert->setObjectName(QStringLiteral("HelpAlert"));
    alert->setInformativeText(message);
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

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
        ShowHelpAlert(window, LocalizedString("ManualCannotOpenTitle"), LocalizedString("ManualMissingMsg"));
        return false;
    }
    const QString file = QString::fromStdString(path);
    if (OpenWithDesktop(QUrl::fromLocalFile(file)))
        return true;
    ShowHelpAlert(window, LocalizedString("ManualCannotOpenTitle"),
                  LocalizedString("ManualCannotOpenMsg").arg(file));
    return false;
}

bool ContactSupportAction(QWidget *window) {
    const QUrl url = AddressURL(LocalizedString("SupportAddress"));
    if (url.isEmpty())
        return false;
    if (OpenWithDesktop(url))
        return true;
    // A mail address reads without its scheme.
    const QString shown = url.scheme() == QLatin1String("mailto") ? url.path() : url.toString();
    ShowHelpAlert(window, LocalizedString("SupportCannotOpenTitle"),
                  LocalizedString("SupportCannotOpenMsg").arg(shown));
    return false;
}

bool OpenAddress(const QString &address) {
    const QUrl url = AddressURL(address);
    if (url.isEmpty())
        return false;
    OpenWithDesktop(url);
    return true;
}
