/*
 * Picks the informative message by the kind of trouble, with the moved-aside one as the default,
 * and fills in the path. The warning box opens without blocking the caller and deletes itself when
 * closed.
 */
#include "library/StoreDamageAlert.h"

#include "platform/LocalizedString.h"
#include "platform/PathText.h"

#include <QMessageBox>

void ShowStoreTroubleAlert(QWidget *parent, const QString &title, const StoreTrouble &trouble,
                           const QString &objectName) {
    const char *message = "StoreMovedAsideMsg";
    if (trouble.kind == StoreTrouble::Kind::NotRegularFile)
        message = "StoreNotRegularFileMsg";
    else if (trouble.kind == StoreTrouble::Kind::Busy)
        message = "StoreBusyMsg";
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Folivo"), title, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setInformativeText(LocalizedString(message).arg(PathText(trouble.path)));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
