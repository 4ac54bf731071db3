#include "application/Application.h"

#include "application/HelpMenu.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "library/StoreDamageAlert.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStringList>

#include <algorithm>

namespace {

std::filesystem::path Normalised(const std::filesystem::path &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
    return error ? path : absolute;
}

} // namespace

Application::Application() : m_QuitAction(new QAction(LocalizedString("QuitTitle"), this)) {
    m_QuitAction->setObjectName(QStringLiteral("QuitTitle"));
    m_QuitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_QuitAction, &QAction::triggered, this, &Application::Quit);
    // Told from wherever the defaults are read; shown once the event loop is back.
    SetUserDefaultsTroubleHandler([this](const StoreTrouble &trouble) {
        QMetaObject::invokeMethod(
            this,
            [trouble] {
                ShowStoreTroubleAlert(nullptr, LocalizedString("DefaultsDamagedTitle"), trouble,
                                      QStringLiteral("DefaultsDamagedAlert"));
            },
            Qt::QueuedConnection);
    });
}

Application::~Application() {
    SetUserDefaultsTroubleHandler({});
    // Windows left when the event loop ended first end their conversions.
    for (DocumentWindow *window : windows())
        delete window;
    m_Bookmarks.reset();
    m_Collections.reset();
}

ImageBrowserController *Application::imageBrowserController() {
    if (!m_Collections) {
        m_Collections = std::make_unique<ImageBrowserController>();
        m_Collections->addAction(m_QuitAction);
        connect(m_Collections.get(), &ImageBrowserController::openRequested, this,
                [this](const QString &path) { OpenFile(path.toStdString()); });
    }
    return m_Collections.get();
}

BookmarkController *Application::bookmarkController() {
    if (!m_Bookmarks) {
        m_Bookmarks = std::make_unique<BookmarkController>(this);
        m_Bookmarks->addAction(m_QuitAction);
    }
    return m_Bookmarks.get();
}

std::filesystem::path Application::CheckAndGetPDFURLFromCollections(const std::filesystem::path &path) {
    return imageBrowserController()->CheckAndGetPDFURLFromCollections(path);
}

void Application::AddFileToCollections(const Document &document) {
    if (const auto &source = document.sourceURLDict())
        imageBrowserController()->AddFileToCollections(source->filePath, document.PDFFilePath(),
                                                       source->numOfPages);
}

void Application::AddLibraryMenus(DocumentWindow *window) {
    window->menuBar()->addMenu(bookmarkController()->CreateBookmarksMenu(window));
    QMenu *windows = window->menuBar()->addMenu(LocalizedString("WindowMenu"));
    windows->setObjectName(QStringLiteral("windowMenu"));
    QAction *collections = windows->addAction(QStringLiteral("Show Collections"));
    collections->setObjectName(QStringLiteral("ShowCollections"));
    connect(windows, &QMenu::aboutToShow, collections,
            [this, collections] { collections->setText(imageBrowserController()->ShowMenuTitle()); });
    connect(collections, &QAction::triggered, this, [this] { imageBrowserController()->showWindow(); });
    window->menuBar()->addMenu(CreateHelpMenu(window));
}

std::vector<DocumentWindow *> Application::windows() const {
    std::vector<DocumentWindow *> list;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DocumentWindow *>(widget))
            list.push_back(window);
    return list;
}

DocumentWindow *Application::OpenFile(const std::filesystem::path &path) {
    const std::filesystem::path normalised = Normalised(path);
    for (DocumentWindow *window : windows()) {
        if (window->isVisible() && Normalised(window->document().filePath()) == normalised) {
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    auto *window = new DocumentWindow(this);
    if (!window->ReadFromURL(normalised)) {
        delete window;
        if (m_OpenFailure)
            m_OpenFailure->close();
        m_OpenFailure = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Folivo"),
            LocalizedString("OpenFailedTitle").arg(QString::fromStdString(normalised.filename().string())));
        m_OpenFailure->setObjectName(QStringLiteral("OpenFailedAlert"));
        m_OpenFailure->setInformativeText(LocalizedString("OpenFailedMsg"));
        m_OpenFailure->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_OpenFailure, &QObject::destroyed, this, [this] { m_OpenFailure = nullptr; });
        m_OpenFailure->open();
        return nullptr;
    }
    connect(&window->document(), &Document::conversionFinished, this, [this] {
        if (m_Quitting)
            QuitOnceConversionsEnd();
    });
    window->StartShowing();
    return window;
}

QMessageBox *Application::openFailureAlert() const {
    return m_OpenFailure;
}

void Application::Quit() {
    m_Quitting = true;
    for (DocumentWindow *window : windows())
        window->close();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
    QuitOnceConversionsEnd();
}

bool Application::OpenAtStart(const QStringList &files) {
    for (const QString &file : files)
        OpenFile(file.toStdString());
    if (files.isEmpty())
        imageBrowserController()->showWindow();
    return !windows().empty() || m_OpenFailure || (m_Collections && m_Collections->isVisible());
}

void Application::Terminate() {
    Quit();
}

void Application::QuitOnceConversionsEnd() {
    const std::vector<DocumentWindow *> open = windows();
    if (std::none_of(open.begin(), open.end(),
                     [](DocumentWindow *window) { return window->document().IsConverting(); }))
        QCoreApplication::quit();
}

void Application::ShowOpenPanel() {
    const QStringList files = QFileDialog::getOpenFileNames(nullptr, LocalizedString("OpenTitle"), QString(),
                                                            LocalizedString("XPSFilesFilter"));
    for (const QString &file : files)
        OpenFile(file.toStdString());
}
