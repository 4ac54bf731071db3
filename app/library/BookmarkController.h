// Bookmarks of pages: the add-bookmark panel on a document window, the menus (newest, by tag, by file),
// and the manage window with its outline (All, Tags, Files) and table. Reopening a bookmark opens its
// file at its page.
#pragma once

#include "library/BookmarkStore.h"

#include <QMessageBox>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <filesystem>

class DocumentWindow;
class DocumentWindowHost;
class QDialog;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTreeWidget;

class BookmarkController : public QWidget {
    Q_OBJECT

public:
    // The store "Bookmarks.sqlite" in "Folivo-Info"; files are purged at once. Bookmarks open their files
    // through the host; without one they open nothing.
    explicit BookmarkController(DocumentWindowHost *windows = nullptr, QWidget *parent = nullptr);
    ~BookmarkController() override;

    BookmarkStore &store() { return m_Store; }
    // A damaged store moved aside at start, or one held or not a regular file, left in place.
    const StoreTrouble &storeTrouble() const { return m_Store.trouble(); }

    // "pageNo:N" for the page shown, and the file's full path (as PathStoreText keeps it) followed by it, so
    // that files of one name in two folders have bookmarks of their own; empty when nothing is shown.
    static QString currentTitle(DocumentWindow *window);
    static QString currentURL(DocumentWindow *window);
    // The url a bookmark of the page had before: the file's name followed by "pageNo:N".
    static QString FormerURL(DocumentWindow *window);

    // The add panel as a window-modal sheet on the document's window.
    void showAddBookmark(DocumentWindow *window);
    QDialog *addPanel() const { return m_AddPanel; }
    QLineEdit *titleField() const { return m_TitleField; }
    QLineEdit *tagField() const { return m_TagField; }
    // The panel's answer: 0 cancels; otherwise the bookmark is saved.
    void addBookmarkDidEnd(int returnCode, DocumentWindow *window);

    // The Bookmarks menu of a window (`parent`, else the document's window); Add Bookmark is for `window`'s
    // document and is disabled without one.
    QMenu *CreateBookmarksMenu(DocumentWindow *window, QWidget *parent = nullptr);
    // The 15 newest; one item per tag or file with a submenu of its bookmarks.
    void menuNeedsUpdate(QMenu *menu);
    void groupByTagsMenuNeedsUpdate(QMenu *menu);
    void groupByFilesMenuNeedsUpdate(QMenu *menu);

    // Opens the bookmark's file at its page; a file that has gone is reported with an offer to remove the
    // bookmark. The window, or null.
    DocumentWindow *openBookmark(const QString &url);
    // The message about a missing file; null when none is shown.
    QMessageBox *missingFileAlert() const { return m_MissingFile; }

    // The manage window.
    void showWindow();
    QTreeWidget *tocView() const { return m_TocView; }
    QTableWidget *tableView() const { return m_Table; }
    // The bookmarks the table shows, in its order.
    const std::vector<XPSBookmark> &shownBookmarks() const { return m_Shown; }
    void setupDataSource();
    void filterBookmarks();
    // Removes the bookmarks selected in the table.
    void remove();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Bookmarks under a tag or a file: the title shown, the tag or file id, the file's path.
    struct BookmarkGroup {
        QString title;
        QVariant key;
        QString toolTip;
        std::vector<XPSBookmark> bookmarks;
    };
    // Tags and files that have bookmarks, sorted by tag and by title.
    std::vector<BookmarkGroup> TagGroups();
    std::vector<BookmarkGroup> FileGroups();
    void FillGroupedMenu(QMenu *menu, const std::vector<BookmarkGroup> &groups);
    void BuildWindow();
    void BuildAddPanel();
    void AddBookmarkItems(QMenu *menu, const std::vector<XPSBookmark> &bookmarks);
    void FinishMenu(QMenu *menu);
    void FillTable(std::vector<XPSBookmark> bookmarks);
    void RemoveBookmarks(const std::vector<XPSBookmark> &bookmarks);
    void ReportDamagedStore();

    QPointer<DocumentWindowHost> m_Windows;
    BookmarkStore m_Store;
    QDialog *m_AddPanel = nullptr;
    QLineEdit *m_TitleField = nullptr;
    QLineEdit *m_TagField = nullptr;
    QPointer<DocumentWindow> m_AddingFor;
    QTreeWidget *m_TocView = nullptr;
    QTableWidget *m_Table = nullptr;
    std::vector<XPSBookmark> m_Shown;
    QPointer<QMessageBox> m_MissingFile;
    bool m_DamageReported = false;
};
