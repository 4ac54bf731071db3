/*
 * Files to open queue as requests in m_Requests and open one file per event-loop turn, their
 * failures told together in one alert once the request is done. Opening a path normalises it,
 * brings forward a visible window already showing it, and otherwise reads a Document, starts its
 * conversion and builds its window. Each window is watched through the event filter and its
 * destroyed signal, so hiding or deleting one schedules a check that ends the application once
 * nothing is on screen. Ending waits until no document is converting. Collections is built on
 * first use, taking over the store read early.
 */
#include "application/Application.h"

#include "application/HelpMenu.h"
#include "application/WindowMenu.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "library/StoreDamageAlert.h"
#include "platform/LocalizedString.h"
#include "platform/OpenRequestChannel.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace {

// weakly_canonical resolves the part of the path that exists and keeps the rest as written; on any
// error the path is returned unchanged, so unreadable paths can still be compared.
std::filesystem::path Normalised(const std::filesystem::path &path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, error);
    return error ? path : absolute;
}

// No file has a path this long: the system refuses it. Such a path, which may hold thousands of parts, is
// neither normalised nor copied.
bool NamesNoFile(const std::filesystem::path &path) {
    return path.native().size() >= PATH_MAX;
}

// The name a message shows for the path.
QString ShownName(const std::filesystem::path &path) {
    return ShortenedName(PathText(NamesNoFile(path) ? path.filename() : Normalised(path).filename()));
}

} // namespace

Application::Application() {
    // Told from wherever the defaults are read; shown once the event loop is back.
    SetUserDefaultsTroubleHandler([this](const StoreTrouble &trouble) {
        // The trouble is captured by value so the queued alert still has it after the handler
        // returns; with this object as context, a call still pending when it is destroyed is
        // dropped.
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
    // Cleared first so a defaults read during teardown no longer queues alerts onto this object.
    SetUserDefaultsTroubleHandler({});
    // Windows left when the event loop ended first end their conversions.
    for (DocumentWindow *window : windows())
        delete window;
    // The message of a file that could not be opened, still on screen, has no window to go with.
    delete m_OpenFailure;
    // Reset in the destructor body, after the document windows are gone, instead of during member
    // destruction.
    m_Bookmarks.reset();
    m_Collections.reset();
}

ImageBrowserController *Application::imageBrowserController() {
    // A store already read by CheckAndGetPDFURLFromCollections is moved in instead of read again,
    // and the optional is reset so it is not used twice.
    if (!m_Collections) {
        m_Collections = std::make_unique<ImageBrowserController>(
            m_CollectionsRead ? std::move(*m_CollectionsRead) : ReadCollections());
        m_CollectionsRead.reset();
        auto *bar = new QMenuBar(m_Collections.get());
        // Set as the layout's menu bar so it sits above the window's contents.
        m_Collections->layout()->setMenuBar(bar);
        AddLibraryWindowMenus(m_Collections.get(), bar);
        // Watched so that hiding or destroying the library window can end the application too.
        Watch(m_Collections.get());
        connect(m_Collections.get(), &ImageBrowserController::openRequested, this,
                [this](const std::filesystem::path &path) { OpenFile(path); });
    }
    return m_Collections.get();
}

BookmarkController *Application::bookmarkController() {
    if (!m_Bookmarks) {
        m_Bookmarks = std::make_unique<BookmarkController>(this);
        auto *bar = new QMenuBar(m_Bookmarks.get());
        m_Bookmarks->layout()->setMenuBar(bar);
        AddLibraryWindowMenus(m_Bookmarks.get(), bar);
        Watch(m_Bookmarks.get());
    }
    return m_Bookmarks.get();
}

CachedPDF Application::CheckAndGetPDFURLFromCollections(const std::filesystem::path &path) {
    // Once the window exists it owns the store; the early read is no longer consulted.
    if (m_Collections)
        return m_Collections->CheckAndGetPDFURLFromCollections(path);
    // Without building the window, so a first document starts converting at once.
    if (!m_CollectionsRead)
        m_CollectionsRead = ReadCollections();
    return CachedPDFOf(m_CollectionsRead->items, path);
}

void Application::AddFileToCollections(const Document &document) {
    // A document with no source record is not added.
    if (const auto &source = document.sourceURLDict())
        imageBrowserController()->AddFileToCollections(source->filePath, document.PDFFilePath(),
                                                       source->numOfPages, document.PDFFileRecord(),
                                                       document.XPSFileRecord());
}

void Application::AddLibraryMenus(DocumentWindow *window) {
    window->menuBar()->addMenu(bookmarkController()->CreateBookmarksMenu(window));
    window->menuBar()->addMenu(CreateWindowMenu(
        window, [this] { return windows(); }, [this] { return imageBrowserController(); }));
    window->menuBar()->addMenu(CreateHelpMenu(window));
    // Watched for activation, so the window can be the front one, and for hiding, which may end
    // the application.
    Watch(window);
}

void Application::AddLibraryWindowMenus(QWidget *window, QMenuBar *bar) {
    QMenu *file = bar->addMenu(LocalizedString("FileMenu"));
    file->setObjectName(QStringLiteral("fileMenu"));
    auto item = [file](const char *key, const QKeySequence &shortcut) {
        QAction *action = file->addAction(LocalizedString(key));
        // The localisation key becomes the action's object name, so the action can be found by
        // name.
        action->setObjectName(QString::fromLatin1(key));
        action->setShortcut(shortcut);
        return action;
    };
    connect(item("OpenTitle", QKeySequence::Open), &QAction::triggered, this, &Application::ShowOpenPanel);
    file->addSeparator();
    QAction *close = item("CloseWindowTitle", QKeySequence());
    // The standard Close key gives every binding the platform lists for it, not just one sequence.
    close->setShortcuts(QKeySequence::Close);
    connect(close, &QAction::triggered, window, &QWidget::close);
    // Ctrl+Q on every platform theme.
    connect(item("QuitTitle", QKeySequence(Qt::CTRL | Qt::Key_Q)), &QAction::triggered, this,
            &Application::Quit);
    // The bookmarks of a document are added from its window; here they are opened and managed.
    bar->addMenu(bookmarkController()->CreateBookmarksMenu(nullptr, window));
    bar->addMenu(CreateWindowMenu(
        window, [this] { return windows(); }, [this] { return imageBrowserController(); }));
    bar->addMenu(CreateHelpMenu(window));
}

void Application::Watch(QWidget *window) {
    window->installEventFilter(this);
    // Deferred to a later turn so the check runs once the destruction is over, not from inside it.
    connect(window, &QObject::destroyed, this,
            [this] { QTimer::singleShot(0, this, &Application::EndWhenNoWindowIsLeft); });
}

bool Application::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowActivate)
        m_FrontWindow = qobject_cast<QWidget *>(watched);
    else if (event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, &Application::EndWhenNoWindowIsLeft);
    // Passed on so the base class still sees every event.
    return DocumentWindowHost::eventFilter(watched, event);
}

QWidget *Application::frontWindow() const {
    // The QPointer is null once that window is deleted, and a hidden one is skipped.
    if (m_FrontWindow && m_FrontWindow->isVisible())
        return m_FrontWindow;
    // Otherwise the first visible document window in top-level order, then Collections before the
    // bookmarks.
    for (DocumentWindow *window : windows())
        if (window->isVisible())
            return window;
    for (QWidget *library :
         {static_cast<QWidget *>(m_Collections.get()), static_cast<QWidget *>(m_Bookmarks.get())})
        if (library && library->isVisible())
            return library;
    return nullptr;
}

bool Application::AnyWindowShown() const {
    // An alert still shown or requests still queued keep the application alive between files.
    return frontWindow() || (m_OpenFailure && m_OpenFailure->isVisible()) || !m_Requests.empty();
}

void Application::EndWhenNoWindowIsLeft() {
    // While quitting, each finished conversion calls QuitOnceConversionsEnd itself, so this check
    // steps aside.
    if (m_Quitting || AnyWindowShown())
        return;
    // Nothing is left on screen, but the loop still ends only after the running conversions.
    QuitOnceConversionsEnd();
}

void Application::ServeThrough(OpenRequestChannel *channel) {
    m_Channel = channel;
    connect(channel, &OpenRequestChannel::openRequested, this, &Application::OpenRequested);
}

void Application::StopServing() {
    if (m_Channel)
        m_Channel->StopServing();
}

void Application::OpenRequested(const OpenRequestFiles &files) {
    // A request that names no file but counts some still goes through, so its refused files are
    // told.
    if (!files.paths.empty() || files.notCarried > 0) {
        OpenFiles(files.paths, files.notCarried);
        return;
    }
    if (QWidget *front = frontWindow())
        BringToFront(front);
    else
        BringToFront(imageBrowserController());
}

std::vector<DocumentWindow *> Application::windows() const {
    std::vector<DocumentWindow *> list;
    // Top-level widgets include hidden ones, so the list can hold closed windows not yet deleted;
    // callers check isVisible where that matters.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DocumentWindow *>(widget))
            list.push_back(window);
    return list;
}

Application::OpenRequest::OpenRequest(const std::vector<std::filesystem::path> &files, uint64_t notNamed)
    : refusedNotNamed(notNamed) {
    // With 130 files, the first 100 are tried and the last 30 refused.
    const size_t tried = std::min(files.size(), size_t(kMaxFilesPerRequest));
    this->files.assign(files.begin(), files.begin() + ptrdiff_t(tried));
    refused.assign(files.begin() + ptrdiff_t(tried), files.end());
}

DocumentWindow *Application::OpenFile(const std::filesystem::path &path) {
    DocumentWindow *window = OpenWindow(path);
    if (!window) {
        // A report of its own for the single file, not joined to any queued request; it still
        // replaces an alert on screen.
        OpenRequest request({});
        request.failed.push_back(path);
        ReportNotOpened(request);
    }
    return window;
}

void Application::OpenFiles(const std::vector<std::filesystem::path> &files) {
    OpenFiles(files, 0);
}

void Application::OpenFiles(const std::vector<std::filesystem::path> &files, uint64_t notNamed) {
    if (files.empty() && notNamed == 0)
        return;
    m_Requests.emplace_back(files, notNamed);
    // Only the first request starts the loop; later ones wait until the running loop reaches them.
    if (m_Requests.size() == 1)
        QTimer::singleShot(0, this, &Application::OpenNextRequested);
}

void Application::OpenNextRequested() {
    if (m_Requests.empty())
        return;
    // A request with no file left is reported and dropped; with the queue now empty the end check
    // runs, since nothing queued keeps the application alive.
    if (!OpenNextOf(m_Requests.front())) {
        // Moved out before pop_front destroys the front element.
        const OpenRequest done = std::move(m_Requests.front());
        m_Requests.pop_front();
        ReportNotOpened(done);
        if (m_Requests.empty()) {
            QTimer::singleShot(0, this, &Application::EndWhenNoWindowIsLeft);
            return;
        }
    }
    // One file per turn, so windows paint and other events are handled between files.
    QTimer::singleShot(0, this, &Application::OpenNextRequested);
}

bool Application::OpenNextOf(OpenRequest &request) {
    if (request.next >= request.files.size())
        return false;
    // next moves on before the attempt, so a failure still advances; the failed path is moved out,
    // and its emptied slot is never read again.
    std::filesystem::path &file = request.files[request.next++];
    if (!OpenWindow(file))
        request.failed.push_back(std::move(file));
    return true;
}

DocumentWindow *Application::OpenWindow(const std::filesystem::path &path) {
    if (NamesNoFile(path))
        return nullptr;
    const std::filesystem::path normalised = Normalised(path);
    for (DocumentWindow *window : windows()) {
        // Only visible windows count, and both sides are normalised, so "./a.xps" and its absolute
        // form find the same window.
        if (window->isVisible() && Normalised(window->document().filePath()) == normalised) {
            BringToFront(window);
            // Opened again after it was replaced: the new document is shown.
            window->FollowFile();
            return window;
        }
    }
    // What is no regular file (missing, a folder, a pipe that would hold the reader) fails before a
    // window is made for it.
    std::error_code error;
    if (!std::filesystem::is_regular_file(normalised, error))
        return nullptr;
    auto document = std::make_unique<Document>();
    // On a failed read the unique_ptr frees the document and no window is made.
    if (!document->ReadFromURL(normalised))
        return nullptr;
    // A document starts converting now, or checking the PDF converted before, and its window is built
    // meanwhile.
    document->StartViewingConversion(CheckAndGetPDFURLFromCollections(normalised));
    // Showing the document adds it to Collections: its window is built while the engine runs.
    imageBrowserController();
    auto *window = new DocumentWindow(this, std::move(document));
    // When quitting, each finish checks again whether every conversion is over; otherwise the end
    // check runs a turn later, in case this window was already closed.
    connect(&window->document(), &Document::conversionFinished, this, [this] {
        if (m_Quitting)
            QuitOnceConversionsEnd();
        else
            QTimer::singleShot(0, this, &Application::EndWhenNoWindowIsLeft);
    });
    window->StartShowing();
    return window;
}

void Application::ReportNotOpened(const OpenRequest &request) {
    // Refused covers both the named files beyond the limit and those only counted.
    const uint64_t refused = request.refused.size() + request.refusedNotNamed;
    const uint64_t count = request.failed.size() + refused;
    if (count == 0)
        return;
    // A long list is cut short: only the first names are needed, each shortened.
    constexpr qsizetype kNamesShown = 10;
    QStringList names;
    // Failed names come before refused ones, at most ten in all; files that were only counted add
    // no name.
    for (const std::vector<std::filesystem::path> *list : {&request.failed, &request.refused})
        for (size_t i = 0; i < list->size() && names.size() < kNamesShown; ++i)
            names.push_back(ShownName((*list)[i]));
    const QString overLimit = LocalizedString("OpenRequestOverLimitMsg")
                                  .arg(QString::number(kMaxFilesPerRequest), QString::number(refused));
    QString title, message;
    // One named file gets the single form; a count of one with no name falls through to the
    // many-files form.
    if (count == 1 && !names.isEmpty()) {
        title = LocalizedString("OpenFailedTitle").arg(names.front());
        // With no failure, the single file was refused over the limit.
        message = request.failed.empty() ? overLimit : LocalizedString("OpenFailedMsg");
    } else {
        for (QString &name : names)
            name = QStringLiteral("“%1”").arg(name);
        title = LocalizedString("OpenFailedManyTitle").arg(count);
        QStringList parts;
        if (!names.isEmpty())
            parts.push_back(ShortenedList(names, qsizetype(count)) + QLatin1Char('.'));
        if (!request.failed.empty())
            parts.push_back(LocalizedString("OpenFailedManyMsg"));
        if (refused > 0)
            parts.push_back(overLimit);
        message = parts.join(QStringLiteral("\n\n"));
    }
    // One alert at a time: this one takes the place of the one before.
    if (m_OpenFailure) {
        // Hidden at once but deleted later, since it may still be inside one of its own events.
        m_OpenFailure->hide();
        m_OpenFailure->deleteLater();
    }
    m_OpenFailure = new QMessageBox(QMessageBox::Warning, QStringLiteral("Folivo"), title);
    m_OpenFailure->setObjectName(QStringLiteral("OpenFailedAlert"));
    m_OpenFailure->setInformativeText(message);
    // Deleting on close nulls m_OpenFailure; open() returns at once instead of running its own
    // loop as exec() would, so queued requests keep opening.
    m_OpenFailure->setAttribute(Qt::WA_DeleteOnClose);
    m_OpenFailure->open();
}

QMessageBox *Application::openFailureAlert() const {
    return m_OpenFailure.data();
}

void Application::Quit() {
    // Set first so the end checks triggered by the closes below step aside.
    m_Quitting = true;
    // A later start must not hand its files to an instance that is ending.
    StopServing();
    // Files still waiting to open stay closed.
    m_Requests.clear();
    for (DocumentWindow *window : windows())
        window->close();
    // Then any other visible top-level window: the libraries and open alerts.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
    // With no conversion running the loop ends here; otherwise each finished conversion calls this
    // again.
    QuitOnceConversionsEnd();
}

bool Application::OpenAtStart(const std::vector<std::filesystem::path> &files) {
    // Nothing is shown before the event loop runs: the files open here at once.
    OpenRequest request(files);
    // Every file opens at once, with no event-loop turn between them.
    while (OpenNextOf(request))
        ;
    ReportNotOpened(request);
    // Depends on whether files were given, not on whether any opened: if all fail, only the alert
    // stays on screen.
    if (files.empty())
        imageBrowserController()->showWindow();
    // True when a document window, the failure alert or a shown Collections window is left.
    return !windows().empty() || m_OpenFailure || (m_Collections && m_Collections->isVisible());
}

void Application::Terminate() {
    // Takes the same path as Quit.
    Quit();
}

void Application::QuitOnceConversionsEnd() {
    const std::vector<DocumentWindow *> open = windows();
    // Any conversion still running keeps the loop alive; the last one to finish calls this again.
    if (std::none_of(open.begin(), open.end(),
                     [](DocumentWindow *window) { return window->document().IsConverting(); })) {
        // Stopped here too, for the path from EndWhenNoWindowIsLeft, which does not stop serving
        // first.
        StopServing();
        QCoreApplication::quit();
    }
}

QString Application::OpenPanelFolder() const {
    if (auto *window = qobject_cast<DocumentWindow *>(frontWindow()))
        return PathText(window->document().filePath().parent_path());
    // With no document window in front, the folder last chosen in the panel, empty until one is.
    return m_LastOpenFolder;
}

void Application::ShowOpenPanel() {
    const QStringList files = QFileDialog::getOpenFileNames(
        nullptr, LocalizedString("OpenTitle"), OpenPanelFolder(), LocalizedString("XPSFilesFilter"));
    // Only a non-empty choice moves the remembered folder; a cancel still calls OpenFiles with an
    // empty list, which returns at once.
    if (!files.isEmpty())
        m_LastOpenFolder = QFileInfo(files.front()).absolutePath();
    OpenFiles(PathsOfTexts(files));
}
