// The application: keeps the document windows, opening files into them (bringing forward a window that
// shows the file already), the open panel, the library (Collections, bookmarks) that the windows reach
// through it, and the menus every window carries. It ends once no window of its own is left.
#pragma once

#include "library/CollectionsStore.h"
#include "platform/OpenRequestMessage.h"
#include "viewer/DocumentWindowHost.h"

#include <QPointer>
#include <QStringList>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class BookmarkController;
class Document;
class DocumentWindow;
class ImageBrowserController;
class OpenRequestChannel;
class QAction;
class QMenuBar;
class QMessageBox;
class QWidget;

class Application : public DocumentWindowHost {
    Q_OBJECT

public:
    // The most files one request (a command line, a later start, the open panel) opens; the others are told
    // as not opened.
    static constexpr qsizetype kMaxFilesPerRequest = 100;

    Application();
    ~Application() override;

    DocumentWindow *OpenFile(const std::filesystem::path &path) override;
    void ShowOpenPanel() override;
    std::vector<DocumentWindow *> windows() const;
    // The message of the last request whose files could not all be opened; null when it was closed.
    QMessageBox *openFailureAlert() const;
    // Opens the files of the command line; without any, shows Collections (the files opened before).
    // False when nothing is left on screen.
    bool OpenAtStart(const std::vector<std::filesystem::path> &files);
    // What a later start asks: its files open as if chosen in File > Open; without any, the window in front
    // (else Collections) comes forward.
    void OpenRequested(const OpenRequestFiles &files);
    // Takes the requests of later starts from the channel, until the application begins to end.
    void ServeThrough(OpenRequestChannel *channel);
    // Opens the files one at a time through the event loop, after those of earlier requests; the ones that
    // could not be opened are told together in one alert once all were tried, in place of the alert of an
    // earlier request. `notNamed` counts files the request stands for beyond those it names.
    void OpenFiles(const std::vector<std::filesystem::path> &files, uint64_t notNamed);
    void OpenFiles(const std::vector<std::filesystem::path> &files) override;
    // The document or library window that was active last; null when none is shown.
    QWidget *frontWindow() const;

    // Collections and the bookmarks, made on first use.
    ImageBrowserController *imageBrowserController();
    BookmarkController *bookmarkController();
    // The cached PDF Collections has for the file, with its record; an empty path when it has none.
    CachedPDF CheckAndGetPDFURLFromCollections(const std::filesystem::path &path);
    void AddFileToCollections(const Document &document) override;
    void AddLibraryMenus(DocumentWindow *window) override;

    // Quit, and asked to stop (SIGTERM, SIGINT): every window closes at once, a converting one cancelling
    // its conversion (which removes what it started); the event loop ends once the last conversion thread
    // has.
    void Quit() override;
    void Terminate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The files of one request still to open, and those that were not opened.
    struct OpenRequest {
        explicit OpenRequest(const std::vector<std::filesystem::path> &files, uint64_t notNamed = 0);
        std::vector<std::filesystem::path> files;
        size_t next = 0;
        std::vector<std::filesystem::path> failed;
        // Beyond the limit of a request: not tried. Those the request did not name are only counted.
        std::vector<std::filesystem::path> refused;
        uint64_t refusedNotNamed = 0;
    };
    // The window of the file, made or brought forward; null when it cannot be opened.
    DocumentWindow *OpenWindow(const std::filesystem::path &path);
    // Opens the next file of the request; false when none is left.
    bool OpenNextOf(OpenRequest &request);
    void OpenNextRequested();
    // One alert for the files of a request that were not opened, in place of the one before.
    void ReportNotOpened(const OpenRequest &request);
    void QuitOnceConversionsEnd();
    void StopServing();
    // The folder the open panel starts in: the front document's, else the one last used there.
    QString OpenPanelFolder() const;
    // The menus of a library window, in a menu bar at its top: File, Bookmarks, Window and Help.
    void AddLibraryWindowMenus(QWidget *window, QMenuBar *bar);
    // Follows the window's activation and its leaving the screen.
    void Watch(QWidget *window);
    bool AnyWindowShown() const;
    // With no window left on screen the application ends, as after closing the last one, once every
    // conversion thread has ended.
    void EndWhenNoWindowIsLeft();

    bool m_Quitting = false;
    QPointer<OpenRequestChannel> m_Channel;
    QPointer<QWidget> m_FrontWindow;
    QPointer<QMessageBox> m_OpenFailure;
    // Where the open panel last found files; it starts there when no document is in front.
    QString m_LastOpenFolder;
    std::deque<OpenRequest> m_Requests;
    std::unique_ptr<ImageBrowserController> m_Collections;
    // The store read to find a cached PDF before the Collections window was built; that window takes it.
    std::optional<CollectionsLoad> m_CollectionsRead;
    std::unique_ptr<BookmarkController> m_Bookmarks;
};
