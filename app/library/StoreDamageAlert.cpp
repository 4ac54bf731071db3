#include "library/StoreDamageAlert.h"

#include "platform/LocalizedString.h"

#include <QMessageBox>

void ShowStoreMovedAsideAlert(QWidget *parent, const QString &title, const std::filesystem::path &movedAside,
                              const QString &objectName) {
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Folivo"), title, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setInformativeText(
        LocalizedString("StoreMovedAsideMsg").arg(QString::fromStdString(movedAside.string())));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
