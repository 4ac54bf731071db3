// The Collections window: every XPS file opened or added, as cells with a preview, title and subtitle;
// a sort popup, a zoom slider, add and remove buttons, drag and drop. Keeps "Collections.plist" up to
// date after every change, and tells a document whether its file has a cached PDF.
#pragma once

#include "library/CollectionItem.h"
#include "library/CollectionsStore.h"
#include "platform/StoreTrouble.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <vector>

class CollectionsModel;
class ImageBrowserView;
class QLabel;
class QComboBox;
class QSlider;
class QThread;

class ImageBrowserController : public QWidget {
    Q_OBJECT

public:
    // Reads the store; a damaged one is moved aside and the user told once the window shows.
    explicit ImageBrowserController(QWidget *parent = nullptr);
    // With the store read already.
    explicit ImageBrowserController(CollectionsLoad load, QWidget *parent = nullptr);
    ~ImageBrowserController() override;

    CollectionsModel *model() const { return m_Model; }
    ImageBrowserView *imageBrowser() const { return m_ImageBrowser; }
    QComboBox *sortPopUpButton() const { return m_SortPopup; }
    QSlider *zoomSlider() const { return m_ZoomSlider; }
    // Shown in the browser while Collections is empty: how documents get in.
    QLabel *emptyMessage() const { return m_EmptyMessage; }
    bool isDescendingOrder() const { return m_IsDescendingOrder; }
    // What kept the store from being read at start: moved aside, or not a regular file and left alone.
    const StoreTrouble &storeTrouble() const { return m_Trouble; }

    // The cached PDF of the file and its records when Collections has them, the file is the one the PDF
    // was converted from and the PDF has the recorded size; an empty path otherwise.
    CachedPDF CheckAndGetPDFURLFromCollections(const std::filesystem::path &xpsPath) const;
    // A shown document: added at the front, or its entry gets the PDF, the records of the PDF and of the
    // file it was converted from, the page count and the current date. A cached PDF it had before, that no
    // other entry holds, is removed.
    void AddFileToCollections(const std::filesystem::path &xpsPath, const std::filesystem::path &pdfPath,
                              int64_t pageCount, const CacheFileRecord &pdfRecord = {},
                              const SourceFileRecord &xpsRecord = {});

    // Shows the window, or closes it when it is visible.
    void showWindow();
    // "Show Collections" or "Hide Collections".
    QString ShowMenuTitle() const;

    // Reads the files and folders (one level) on a thread of its own, then inserts the XPS files found at
    // `index` on the main thread. False while another add is running.
    bool addImagesWithPaths(const std::vector<std::filesystem::path> &paths, int index);
    // The same on the calling thread (files dropped on the window).
    void addImagesWithPathsNow(const std::vector<std::filesystem::path> &paths, int index);
    bool IsAdding() const;

    // Removes the selected items with their cached PDFs.
    void RemoveButtonClicked();
    void RemoveItemsAtIndexes(const QList<int> &rows);
    // Opens the item's file, or offers to remove an item whose file is gone.
    void cellWasDoubleClickedAtIndex(int row);
    void SortPopupAction();
    void zoomSliderDidChange();
    // The add panel.
    void addXPSButtonClicked();

signals:
    // After an add run has inserted its items.
    void itemsAdded();
    // An item whose file exists was double-clicked.
    void openRequested(const std::filesystem::path &xpsPath);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildWindow();
    void setTitle();
    void addNoneSortTypeMenuAndSelect();
    void updateDatasource(std::vector<CollectionItem> imported, int index);
    // The XPS files among the paths, each with its page count and the current date.
    static std::vector<CollectionItem> ReadAddedFiles(const std::vector<std::filesystem::path> &paths);
    void SelectRows(int first, int count);
    void WriteCurrent();

    CollectionsModel *m_Model;
    ImageBrowserView *m_ImageBrowser;
    QComboBox *m_SortPopup;
    QSlider *m_ZoomSlider;
    QLabel *m_EmptyMessage;
    bool m_IsDescendingOrder = false;
    int m_LastSelectedSortType = 0;
    StoreTrouble m_Trouble;
    bool m_DamageReported = false;
    QThread *m_AddThread = nullptr;
    QPointer<QMessageBox> m_Alert;
};
