/*
 * Keeps a toolbar of FVValidatedViewToolbarItem actions validated while it is shown. It switches
 * between the items' controls and their text-only menu forms from its context menu. Validation
 * runs on show and after leaving text-only mode, and only for visible items whose widget exists
 * and has a parent.
 */
#include "controls/FVValidatedViewToolbar.h"

#include "controls/FVValidatedViewToolbarItem.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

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
        // Only items whose widget exists and has a parent are validated.
        if (control && control->parentWidget())
            item->validate();
    }
}

void FVValidatedViewToolbar::showEvent(QShowEvent *event) {
    QToolBar::showEvent(event);
    validateVisibleItems();
}

void FVValidatedViewToolbar::setTextOnly(bool on) {
    m_TextOnly = on;
    setToolButtonStyle(on ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    for (QAction *action : actions()) {
        auto *item = qobject_cast<FVValidatedViewToolbarItem *>(action);
        QAction *form = item ? item->menuFormRepresentation() : nullptr;
        if (!form)
            continue;
        // Each item's menu form is inserted just before the item the first time only; later
        // switches just toggle visibility.
        if (!actions().contains(form)) {
            insertAction(item, form);
            if (auto *button = qobject_cast<QToolButton *>(widgetForAction(form)))
                button->setPopupMode(QToolButton::InstantPopup);
        }
        form->setVisible(on);
        item->setVisible(!on);
    }
    if (!on)
        validateVisibleItems();
}

void FVValidatedViewToolbar::contextMenuEvent(QContextMenuEvent *event) {
    QMenu menu;
    QAction *textOnly = menu.addAction(tr("Text Only"));
    textOnly->setCheckable(true);
    textOnly->setChecked(m_TextOnly);
    // Only choosing the checkable entry toggles the mode, and the signal then reports the new
    // mode.
    if (menu.exec(event->globalPos()) == textOnly) {
        setTextOnly(!m_TextOnly);
        emit textOnlyChosen(m_TextOnly);
    }
}
