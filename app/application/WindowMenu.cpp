#include "application/WindowMenu.h"

#include "library/ImageBrowserController.h"
#include "platform/LocalizedString.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// The entries after the separator are rebuilt each time the menu opens.
void ListDocumentWindows(std::vector<DocumentWindow *> windows, QMenu *menu, QWidget *owner) {
    for (QAction *action : menu->actions())
        if (action->property("documentWindowEntry").toBool())
            delete action;
    delete menu->findChild<QActionGroup *>(QStringLiteral("documentWindows"));
    // By title, so the list keeps one order.
    std::sort(windows.begin(), windows.end(), [](const DocumentWindow *a, const DocumentWindow *b) {
        return QString::localeAwareCompare(a->windowTitle(), b->windowTitle()) < 0;
    });
    auto *group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("documentWindows"));
    for (DocumentWindow *window : windows) {
        if (!window->isVisible())
            continue;
        QAction *entry = menu->addAction(window->windowTitle());
        entry->setObjectName(QStringLiteral("documentWindowEntry"));
        entry->setProperty("documentWindowEntry", true);
        entry->setCheckable(true);
        entry->setChecked(window == owner);
        group->addAction(entry);
        QPointer<DocumentWindow> target = window;
        QObject::connect(entry, &QAction::triggered, menu, [target] {
            if (target)
                BringToFront(target);
        });
    }
}

} // namespace

QMenu *CreateWindowMenu(QWidget *window, std::function<std::vector<DocumentWindow *>()> windows,
                        std::function<ImageBrowserController *()> collections) {
    auto *menu = new QMenu(LocalizedString("WindowMenu"), window);
    menu->setObjectName(QStringLiteral("windowMenu"));
    QAction *show = menu->addAction(QStringLiteral("Show Collections"));
    show->setObjectName(QStringLiteral("ShowCollections"));
    QObject::connect(show, &QAction::triggered, menu, [collections] { collections()->showWindow(); });
    menu->addSeparator();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, show, window, windows, collections] {
        show->setText(collections()->ShowMenuTitle());
        ListDocumentWindows(windows(), menu, window);
    });
    return menu;
}

void BringToFront(QWidget *window) {
    // Back as it was before: a maximized window stays maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
