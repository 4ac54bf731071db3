// The application: keeps the document windows, opening files into them (bringing forward a window that
// shows the file already), the open panel, and the library (Collections, bookmarks) that the windows reach
// through it.
#pragma once

#include "viewer/DocumentWindowHost.h"

#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

class BookmarkController;
class Document;
class DocumentWindow;
class ImageBrowserController;
class QAction;
class QMessageBox;

class Application : public DocumentWindowHost {
    Q_OBJECT

public:
    Application();
    ~Application() override;

    DocumentWindow *OpenFile(const std::filesystem::path &path) override;
    void ShowOpenPanel() override;
    std::vector<DocumentWindow *> windows() const;
    // The message of the last file that could not be opened; null when it was closed.
    QMessageBox *openFailureAlert() const;
    // Opens the files of the command line; without any, shows Collections (the files opened before).
    // False when nothing is left on screen.
    bool OpenAtStart(const QStringList &files);

    // Collections and the bookmarks, made on first use.
    ImageBrowserController *imageBrowserController();
    BookmarkController *bookmarkController();
    std::filesystem::path CheckAndGetPDFURLFromCollections(const std::filesystem::path &path) override;
    void AddFileToCollections(const Document &document) override;
    void AddLibraryMenus(DocumentWindow *window) override;

    // Quit, and asked to stop (SIGTERM, SIGINT): every window closes at once, a converting one cancelling
    // its conversion (which removes what it started); the event loop ends once the last conversion thread
    // has.
    void Quit() override;
    void Terminate();

private:
    void QuitOnceConversionsEnd();

    bool m_Quitting = false;
    // Ctrl+Q of the windows that have no File menu (Collections, the bookmarks).
    QAction *m_QuitAction;
    QMessageBox *m_OpenFailure = nullptr;
    std::unique_ptr<ImageBrowserController> m_Collections;
    std::unique_ptr<BookmarkController> m_Bookmarks;
};
