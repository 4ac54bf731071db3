// What a document window asks of the application that keeps it: opening files into windows, the open
// panel, the PDF Collections keeps for a file, recording a shown document, the library's menus and
// quitting. Its signal tells every window that a page view drew a page.
#pragma once

#include <QObject>

#include <filesystem>
#include <vector>

class Document;
class DocumentWindow;

class DocumentWindowHost : public QObject {
    Q_OBJECT

public:
    // The window of the file: an open one brought forward, or a new one converting it. Null when the
    // file is no XPS document with pages; the user is told so.
    virtual DocumentWindow *OpenFile(const std::filesystem::path &path) = 0;
    // Files dropped together: opened as one request, those that cannot be opened told together.
    virtual void OpenFiles(const std::vector<std::filesystem::path> &files) = 0;
    // File > Open: a file dialog filtered to XPS documents.
    virtual void ShowOpenPanel() = 0;
    // Records a document whose PDF is shown.
    virtual void AddFileToCollections(const Document &document) = 0;
    // The application's menus, after the window's own: Bookmarks, the Window menu ("Show Collections" and
    // the document windows), and Help.
    virtual void AddLibraryMenus(DocumentWindow *window) = 0;
    // Quit: every window closes at once, each conversion is cancelled, and the event loop ends once the
    // last conversion thread has.
    virtual void Quit() = 0;

signals:
    // A page view drew a page.
    void handleCollectionItem();
};
