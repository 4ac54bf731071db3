#include "application/LibraryMenus.h"

#include "application/Application.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "platform/LocalizedString.h"
#include "viewer/DocumentWindow.h"

#include <QMenu>
#include <QMenuBar>

void AddLibraryMenus(DocumentWindow *window) {
    Application *application = Application::instance();
    if (!application)
        return;
    window->menuBar()->addMenu(application->bookmarkController()->CreateBookmarksMenu(window));
    QMenu *windows = window->menuBar()->addMenu(LocalizedString("WindowMenu"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    QAction *collections = windows->addAction(QStringLiteral("Show Collections"));
    collections->setObjectName(QStringLiteral("ShowCollections"));
    QObject::connect(windows, &QMenu::aboutToShow, collections, [application, collections] {
        collections->setText(application->imageBrowserController()->ShowMenuTitle());
    });
    QObject::connect(collections, &QAction::triggered, application,
                     [application] { application->imageBrowserController()->showWindow(); });
}
