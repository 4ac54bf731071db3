#include "application/HelpMenu.h"

#include "platform/LocalizedString.h"
#include "resource/XResources.h"

#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

QMenu *CreateHelpMenu(QWidget *parent) {
    auto *menu = new QMenu(LocalizedString("HelpMenu"), parent);
    menu->setObjectName(QStringLiteral("helpMenu"));
    QAction *manual = menu->addAction(LocalizedString("UserManualTitle"));
    manual->setObjectName(QStringLiteral("UserManualHelpAction"));
    manual->setShortcut(QKeySequence::HelpContents);
    QObject::connect(manual, &QAction::triggered, menu, [] { UserManualHelpAction(); });
    QAction *support = menu->addAction(LocalizedString("ContactSupportTitle"));
    support->setObjectName(QStringLiteral("ContactSupportAction"));
    QObject::connect(support, &QAction::triggered, menu, [] { ContactSupportAction(); });
    return menu;
}

bool UserManualHelpAction() {
    const std::string path = XResources::PathForResource("Folivo User Manual", "pdf");
    if (path.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool ContactSupportAction() {
    return OpenAddress(LocalizedString("SupportAddress"));
}

bool OpenAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || (url.path().isEmpty() && url.host().isEmpty()))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}
