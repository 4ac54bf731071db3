#include "controls/FVValidatedViewToolbar.h"

#include "controls/FVValidatedViewToolbarItem.h"

FVValidatedViewToolbar::FVValidatedViewToolbar(const QString &title, QWidget *parent)
    : QToolBar(title, parent) {}

FVValidatedViewToolbarItem *FVValidatedViewToolbar::addControl(const QString &identifier, QWidget *control,
                                                               QObject *target) {
    auto *item = new FVValidatedViewToolbarItem(identifier, control, target, this);
    addAction(item);
    return item;
}

void FVValidatedViewToolbar::validateVisibleItems() {
    for (QAction *action : actions()) {
        auto *item = qobject_cast<FVValidatedViewToolbarItem *>(action);
        if (!item || !item->isVisible())
            continue;
        const QWidget *control = widgetForAction(item);
        if (control && control->parentWidget())
            item->validate();
    }
}

void FVValidatedViewToolbar::showEvent(QShowEvent *event) {
    QToolBar::showEvent(event);
    validateVisibleItems();
}
