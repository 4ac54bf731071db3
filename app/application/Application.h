// The application: opens files into document windows (bringing forward a window that shows the file
// already), the open panel, and the notice every window follows when a page view draws a page.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>
#include <vector>

class BookmarkController;
class Document;
class DocumentWindow;
class ImageBrowserController;
class QMessageBox;

class Application : public QObject {
    Q_OBJECT

public:
    Application();
    ~Application() override;
    static Application *instance();

    // The window of the file: an open one brought forward, or a new one converting it. Null when the
    // file is no XPS document with pages; the user is told so.
    DocumentWindow *OpenFile(const std::filesystem::path &path);
    // File > Open: a file dialog filtered to XPS documents.
    void ShowOpenPanel();
    std::vector<DocumentWindow *> windows() const;
    // The message of the last file that could not be opened; null when it was closed.
    QMessageBox *openFailureAlert() const;

    static bool IsXPSFileName(const QString &path);

    // Collections and the bookmarks, made on first use.
    ImageBrowserController *imageBrowserController();
    BookmarkController *bookmarkController();
    // The cached PDF Collections has for the file; empty when none exists.
    std::filesystem::path CheckAndGetPDFURLFromCollections(const std::filesystem::path &path);
    // Records a document whose PDF is shown.
    void AddFileToCollections(const Document &document);

    // Asked to stop (SIGTERM, SIGINT): closes every window, each cancelling its conversion and closing once
    // the conversion thread has ended; the event loop ends with the last window.
    void Terminate();

signals:
    // A page view drew a page.
    void handleCollectionItem();

private:
    QMessageBox *m_OpenFailure = nullptr;
    std::unique_ptr<ImageBrowserController> m_Collections;
    std::unique_ptr<BookmarkController> m_Bookmarks;
};
