/*
 * Runs the Collections window: it builds the browser, the bottom bar and the empty-list message,
 * restores zoom and sort from user defaults, and writes the store after changes to the list. Added
 * paths come from the add panel on a QThread, or from drops on the calling thread. Both go through
 * ReadAddedFiles into updateDatasource, which moves files already listed to the insertion point
 * and keeps their cached-PDF records. Hand placement or re-dating switches the sort popup to a
 * "none" entry, and choosing a real sort removes that entry again. m_AddThread allows one
 * background add at a time and is waited on before it is deleted.
 */
#include "library/ImageBrowserController.h"

#include "controls/FileAndFolderDialog.h"
#include "controls/ScreenFit.h"
#include "core/XPSFileTypes.h"
#include "library/CollectionsModel.h"
#include "library/CollectionsSort.h"
#include "library/CollectionsStore.h"
#include "library/ImageBrowserView.h"
#include "library/StoreDamageAlert.h"
#include "platform/LocalizedString.h"
#include "platform/PathText.h"
#include "platform/QThreadStart.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kZoomKey = QStringLiteral("CollectionsZoom");
const QString kSortKey = QStringLiteral("CollectionsSort");
const QString kSortOrderKey = QStringLiteral("CollectionsSortOrder");
// Used when no positive zoom is stored; 0.4 becomes slider value 40.
constexpr double kDefaultZoom = 0.4;
// Slider positions per zoom of 1.0; with the slider range of 10 to 100, zoom spans 0.1 to 1.0.
constexpr int kSliderSteps = 100;

// A grey with all three channels at the given level on the 0 to 1 scale.
QColor White(double level) {
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// An arrow for the sort direction: up for ascending.
QIcon DirectionIcon(bool descending) {
    // The descending triangle has its apex at the bottom (y 10) and the ascending one has it at
    // the top (y 2), both on a 12 by 12 transparent pixmap.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 90, 90));
    if (descending)
        painter.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(11, 3), QPointF(6, 10)}));
    else
        painter.drawPolygon(QPolygonF({QPointF(1, 9), QPointF(11, 9), QPointF(6, 2)}));
    return QIcon(pixmap);
}

} // namespace

// Delegates so the store is read before the window is built.
ImageBrowserController::ImageBrowserController(QWidget *parent)
    : ImageBrowserController(ReadCollections(), parent) {}

ImageBrowserController::ImageBrowserController(CollectionsLoad load, QWidget *parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("CollectionsWindow"));
    m_Model = new CollectionsModel(this);
    BuildWindow();

    const double zoom = GetUserDefault(kZoomKey).toDouble();
    m_ZoomSlider->setValue(int(std::lround((zoom > 0 ? std::min(zoom, 1.0) : kDefaultZoom) * kSliderSteps)));
    zoomSliderDidChange();
    m_IsDescendingOrder = GetUserDefault(kSortOrderKey).toBool();
    const int sort = std::max(0, GetUserDefault(kSortKey).toInt());
    // findData returns -1 for a stored sort that is not in the popup, so max picks the first entry
    // instead.
    m_SortPopup->setCurrentIndex(std::max(0, m_SortPopup->findData(sort)));

    m_Trouble = load.trouble;
    m_Model->SetImages(std::move(load.items));
    m_EmptyMessage->setVisible(m_Model->rowCount() == 0);
    // SortPopupAction also sets the direction arrow and saves the sort keys; it runs only when
    // there is something to sort.
    if (!m_Model->images().empty())
        SortPopupAction();
    // Writes the loaded list back at once, so the store matches what the window shows.
    WriteCurrent();
    setTitle();
}

ImageBrowserController::~ImageBrowserController() {
    // The thread's queued callback targets this object, and a running QThread must not be deleted,
    // so it is waited for first.
    if (m_AddThread) {
        m_AddThread->wait();
        delete m_AddThread;
    }
}

void ImageBrowserController::BuildWindow() {
    resize(SizeFittingScreen(this, QSize(900, 640)));
    m_ImageBrowser = new ImageBrowserView(this);
    m_ImageBrowser->setObjectName(QStringLiteral("imageBrowser"));
    m_ImageBrowser->setModel(m_Model);
    QPalette palette = m_ImageBrowser->palette();
    palette.setColor(QPalette::Base, White(0.2));
    m_ImageBrowser->setPalette(palette);
    // Without items the browser says how documents get in.
    m_EmptyMessage = new QLabel(m_ImageBrowser->viewport());
    m_EmptyMessage->setObjectName(QStringLiteral("emptyCollectionsMessage"));
    m_EmptyMessage->setText(QStringLiteral("<p style=\"font-size:large\"><b>%1</b></p><p>%2</p>")
                                .arg(LocalizedString("EmptyCollectionsTitle").toHtmlEscaped(),
                                     LocalizedString("EmptyCollectionsMsg").toHtmlEscaped()));
    m_EmptyMessage->setAlignment(Qt::AlignCenter);
    m_EmptyMessage->setWordWrap(true);
    m_EmptyMessage->setMargin(40);
    QPalette text = m_EmptyMessage->palette();
    text.setColor(QPalette::WindowText, White(0.8));
    m_EmptyMessage->setPalette(text);
    auto *message = new QVBoxLayout(m_ImageBrowser->viewport());
    message->addWidget(m_EmptyMessage);
    // Recomputed on every model signal that can change the row count.
    const auto showWhenEmpty = [this] { m_EmptyMessage->setVisible(m_Model->rowCount() == 0); };
    connect(m_Model, &QAbstractItemModel::rowsInserted, this, showWhenEmpty);
    connect(m_Model, &QAbstractItemModel::rowsRemoved, this, showWhenEmpty);
    connect(m_Model, &QAbstractItemModel::modelReset, this, showWhenEmpty);
    connect(m_Model, &QAbstractItemModel::layoutChanged, this, showWhenEmpty);

    auto *add = new QPushButton(QStringLiteral("+"), this);
    add->setObjectName(QStringLiteral("addButton"));
    add->setToolTip(LocalizedString("AddToCollectionsTip"));
    auto *remove = new QPushButton(QStringLiteral("−"), this);
    remove->setObjectName(QStringLiteral("removeButton"));
    remove->setToolTip(LocalizedString("RemoveFromCollectionsTip"));
    m_SortPopup = new QComboBox(this);
    m_SortPopup->setObjectName(QStringLiteral("sortPopUpButton"));
    // Each entry carries its sort type as item data. Lookups use findData, not positions, because
    // the none entry is appended and removed.
    m_SortPopup->addItem(LocalizedString("SortDateAdded"), int(kSortDateAdded));
    m_SortPopup->addItem(LocalizedString("SortTitle"), int(kSortTitle));
    m_SortPopup->addItem(LocalizedString("SortCreationDate"), int(kSortCreationDate));
    m_SortPopup->addItem(LocalizedString("SortSize"), int(kSortSize));
    m_ZoomSlider = new QSlider(Qt::Horizontal, this);
    m_ZoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_ZoomSlider->setRange(10, kSliderSteps);
    m_ZoomSlider->setMaximumWidth(180);

    auto *bar = new QHBoxLayout;
    bar->addWidget(add);
    bar->addWidget(remove);
    bar->addStretch();
    bar->addWidget(m_SortPopup);
    bar->addSpacing(12);
    bar->addWidget(m_ZoomSlider);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(m_ImageBrowser, 1);
    auto *barHolder = new QWidget(this);
    barHolder->setLayout(bar);
    layout->addWidget(barHolder);

    connect(add, &QPushButton::clicked, this, &ImageBrowserController::addXPSButtonClicked);
    connect(remove, &QPushButton::clicked, this, &ImageBrowserController::RemoveButtonClicked);
    // activated fires only on a user choice, not on setCurrentIndex, so selecting the none entry
    // in code does not re-sort.
    connect(m_SortPopup, &QComboBox::activated, this, &ImageBrowserController::SortPopupAction);
    connect(m_ZoomSlider, &QSlider::valueChanged, this, &ImageBrowserController::zoomSliderDidChange);
    connect(m_ImageBrowser, &ImageBrowserView::removeButtonClicked, this,
            &ImageBrowserController::RemoveButtonClicked);
    connect(m_ImageBrowser, &ImageBrowserView::removeItemsAtIndexes, this,
            &ImageBrowserController::RemoveItemsAtIndexes);
    // Drops are read synchronously, with the row they land before.
    connect(m_ImageBrowser, &ImageBrowserView::filesDropped, this,
            &ImageBrowserController::addImagesWithPathsNow);
    connect(m_ImageBrowser, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { cellWasDoubleClickedAtIndex(index.row()); });
}

void ImageBrowserController::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Reported once per window, on the first show rather than in the constructor, so the alert has
    // a visible parent.
    if (!m_Trouble || m_DamageReported)
        return;
    m_DamageReported = true;
    ShowStoreTroubleAlert(this, LocalizedString("CollectionsDamagedTitle"), m_Trouble,
                          QStringLiteral("CollectionsDamagedAlert"));
}

void ImageBrowserController::setTitle() {
    const size_t count = m_Model->images().size();
    if (count == 0)
        setWindowTitle(QStringLiteral("Collections"));
    else if (count == 1)
        setWindowTitle(QStringLiteral("Collections (%1 file)").arg(count));
    else
        setWindowTitle(QStringLiteral("Collections (%1 files)").arg(count));
}

void ImageBrowserController::WriteCurrent() {
    WriteCollections(m_Model->images());
}

// Toggles: a visible window is closed instead of being shown again.
void ImageBrowserController::showWindow() {
    if (isVisible()) {
        close();
        return;
    }
    show();
    raise();
    activateWindow();
}

QString ImageBrowserController::ShowMenuTitle() const {
    return isVisible() ? QStringLiteral("Hide Collections") : QStringLiteral("Show Collections");
}

CachedPDF
ImageBrowserController::CheckAndGetPDFURLFromCollections(const std::filesystem::path &xpsPath) const {
    return CachedPDFOf(m_Model->images(), xpsPath);
}

void ImageBrowserController::AddFileToCollections(const std::filesystem::path &xpsPath,
                                                  const std::filesystem::path &pdfPath, int64_t pageCount,
                                                  const CacheFileRecord &pdfRecord,
                                                  const SourceFileRecord &xpsRecord) {
    // A negative row means the file is not listed yet.
    const int row = m_Model->RowOfPath(xpsPath);
    if (row < 0) {
        CollectionItem item;
        item.xpsPath = xpsPath;
        item.pdfPath = pdfPath;
        item.pdfRecord = pdfRecord;
        item.xpsRecord = xpsRecord;
        item.pageCount = pageCount;
        item.date = QDateTime::currentDateTimeUtc();
        // Index 0 puts the new entry at the front; updateDatasource writes the store, selects the
        // entry and updates the title.
        updateDatasource({item}, 0);
        return;
    }
    // A copy of the listed entry, so its other fields survive the update.
    CollectionItem item = m_Model->at(row);
    const std::filesystem::path replaced = item.pdfPath;
    item.date = QDateTime::currentDateTimeUtc();
    item.pdfPath = pdfPath;
    item.pdfRecord = pdfRecord;
    item.xpsRecord = xpsRecord;
    // The file may have been replaced by another since it was added.
    if (pageCount != 0)
        item.pageCount = pageCount;
    m_Model->Update(row, item);
    AddUpdateObjAndWriteCollections({item});
    // The old PDF is passed on only when the path changed, and only if no other entry still holds
    // it.
    if (replaced != item.pdfPath)
        RemoveCachedPDFUnlessHeld(m_Model->images(), replaced);
    // The date just changed, so date-added order no longer holds and the popup shows none.
    if (m_SortPopup->currentData().toInt() == kSortDateAdded)
        addNoneSortTypeMenuAndSelect();
}

std::vector<CollectionItem>
ImageBrowserController::ReadAddedFiles(const std::vector<std::filesystem::path> &paths) {
    std::vector<CollectionItem> found;
    auto consider = [&found](const std::filesystem::path &file) {
        const int32_t pages = GetXPSPageCount(file);
        // Files with fewer than one page are skipped.
        if (pages < 1)
            return;
        CollectionItem item;
        std::error_code error;
        // Made absolute and normalized, so the same file reached through different spellings gets
        // the same path.
        item.xpsPath = std::filesystem::absolute(file, error).lexically_normal();
        item.pageCount = pages;
        item.date = QDateTime::currentDateTimeUtc();
        // The front of the imported list: the last one read comes first.
        found.insert(found.begin(), item);
    };
    for (const std::filesystem::path &path : paths) {
        std::error_code error;
        // The error is ignored: a path that is neither a directory nor a regular file is skipped.
        if (std::filesystem::is_directory(path, error)) {
            // The files directly in the folder, by name, hidden ones left out.
            std::vector<std::filesystem::path> entries;
            // Iteration stops at the first error and keeps the entries read so far.
            for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code kind;
                if (!it->path().filename().native().starts_with('.') &&
                    std::filesystem::is_regular_file(it->path(), kind))
                    entries.push_back(it->path());
            }
            // Sorted by path before they are read, so the reversal in consider gives reverse name
            // order.
            std::sort(entries.begin(), entries.end());
            for (const std::filesystem::path &entry : entries)
                consider(entry);
        } else if (std::filesystem::is_regular_file(path, error)) {
            consider(path);
        }
    }
    return found;
}

bool ImageBrowserController::IsAdding() const {
    return m_AddThread != nullptr;
}

bool ImageBrowserController::addImagesWithPaths(const std::vector<std::filesystem::path> &paths, int index) {
    // One add at a time; the caller learns of a refusal through the false return.
    if (m_AddThread)
        return false;
    // paths and index are captured by value because the thread outlives the caller's vector.
    m_AddThread = QThread::create([this, paths, index] {
        std::vector<CollectionItem> found = ReadAddedFiles(paths);
        // The results are sent back through a queued call, so the model and widgets are touched
        // only on this object's thread.
        QMetaObject::invokeMethod(
            this,
            [this, found, index] {
                // The thread ends right after asking for this.
                m_AddThread->wait();
                delete m_AddThread;
                m_AddThread = nullptr;
                updateDatasource(found, index);
            },
            Qt::QueuedConnection);
    });
    // If the thread cannot start, the files are read synchronously, and the call still returns
    // true.
    if (!StartQThread(*m_AddThread)) {
        // Without a thread the files are read here.
        delete m_AddThread;
        m_AddThread = nullptr;
        addImagesWithPathsNow(paths, index);
    }
    return true;
}

void ImageBrowserController::addImagesWithPathsNow(const std::vector<std::filesystem::path> &paths,
                                                   int index) {
    updateDatasource(ReadAddedFiles(paths), index);
}

void ImageBrowserController::updateDatasource(std::vector<CollectionItem> imported, int index) {
    // A file already listed moves to the insertion point.
    QList<int> existing;
    // For example, with [A,B,C,D] and C imported at index 3, C's row 2 is below 3, so index
    // becomes 2. After C is removed the list is [A,B,D], and inserting at 2 gives [A,B,C,D].
    for (const CollectionItem &item : imported) {
        const int row = m_Model->RowOfPath(item.xpsPath);
        if (row < 0)
            continue;
        existing.append(row);
        // Each listed row before the insertion point shifts that point back by one once it is
        // removed.
        if (row < index)
            --index;
    }
    // It keeps its cached PDF with the records that tell whether that PDF is still its pages.
    for (CollectionItem &item : imported) {
        // A separate pass, done while the listed rows still exist for at() to read.
        const int row = m_Model->RowOfPath(item.xpsPath);
        if (row < 0)
            continue;
        const CollectionItem &listed = m_Model->at(row);
        item.pdfPath = listed.pdfPath;
        item.pdfRecord = listed.pdfRecord;
        item.xpsRecord = listed.xpsRecord;
    }
    m_Model->RemoveRows(existing);
    // Kept within 0 to rowCount, for example a drop index past the end after rows were removed.
    index = std::clamp(index, 0, m_Model->rowCount());
    m_Model->Insert(index, imported);
    AddUpdateObjAndWriteCollections(imported);
    if (!imported.empty()) {
        // The selection covers the whole inserted block.
        SelectRows(index, int(imported.size()));
        m_ImageBrowser->scrollTo(m_Model->index(index));
        // Hand placement breaks any sort order.
        addNoneSortTypeMenuAndSelect();
    }
    setTitle();
    // Emitted even when no XPS file was found.
    emit itemsAdded();
}

void ImageBrowserController::SelectRows(int first, int count) {
    // The block runs from first to first plus count minus one; the only caller passes a non-empty
    // count.
    QItemSelection selection(m_Model->index(first), m_Model->index(first + count - 1));
    m_ImageBrowser->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ImageBrowserController::addNoneSortTypeMenuAndSelect() {
    // The none entry is appended on demand and found by its data.
    int none = m_SortPopup->findData(int(kSortNone));
    if (none < 0) {
        m_SortPopup->addItem(LocalizedString("SortNone"), int(kSortNone));
        none = m_SortPopup->count() - 1;
    }
    m_SortPopup->setCurrentIndex(none);
}

void ImageBrowserController::SortPopupAction() {
    const int type = m_SortPopup->currentData().toInt();
    // None is only a marker: there is nothing to sort.
    if (type == kSortNone)
        return;
    const int none = m_SortPopup->findData(int(kSortNone));
    // The none entry leaves the popup once a real sort is chosen.
    if (none >= 0)
        m_SortPopup->removeItem(none);
    // Choosing the same sort again flips the direction; a different sort starts ascending.
    if (type == m_LastSelectedSortType)
        m_IsDescendingOrder = !m_IsDescendingOrder;
    else
        m_IsDescendingOrder = false;
    // Clears every icon so only the current entry shows an arrow.
    for (int item = 0; item < m_SortPopup->count(); ++item)
        m_SortPopup->setItemIcon(item, QIcon());
    m_SortPopup->setItemIcon(m_SortPopup->currentIndex(), DirectionIcon(m_IsDescendingOrder));

    // A copy is sorted and then set back into the model.
    std::vector<CollectionItem> images = m_Model->images();
    SortCollectionItems(images, type, m_IsDescendingOrder);
    m_Model->SetImages(std::move(images));
    setTitle();
    m_LastSelectedSortType = type;
    SetUserDefault(kSortKey, type);
    SetUserDefault(kSortOrderKey, m_IsDescendingOrder);
}

void ImageBrowserController::zoomSliderDidChange() {
    // For example, slider value 40 gives zoom 0.4.
    const double zoom = double(m_ZoomSlider->value()) / kSliderSteps;
    m_ImageBrowser->setZoomValue(zoom);
    // The preview size follows the cell frame and the device pixel ratio, so previews are made at
    // screen resolution.
    m_Model->setPreviewSize(m_ImageBrowser->imageFrameSize(), m_ImageBrowser->devicePixelRatioF());
    SetUserDefault(kZoomKey, zoom);
}

void ImageBrowserController::RemoveButtonClicked() {
    QList<int> rows;
    for (const QModelIndex &index : m_ImageBrowser->selectionModel()->selectedIndexes())
        rows.append(index.row());
    RemoveItemsAtIndexes(rows);
}

void ImageBrowserController::RemoveItemsAtIndexes(const QList<int> &rows) {
    std::vector<CollectionItem> removed;
    // The items are gathered before their rows are removed, while at() still finds them.
    for (int row : rows)
        if (row >= 0 && row < m_Model->rowCount())
            removed.push_back(m_Model->at(row));
    if (removed.empty())
        return;
    RemoveObjAndWriteCollections(removed);
    m_Model->RemoveRows(rows);
    setTitle();
}

void ImageBrowserController::cellWasDoubleClickedAtIndex(int row) {
    // Out-of-range rows are ignored.
    if (row < 0 || row >= m_Model->rowCount())
        return;
    // A copy, because the item may be removed while the alert is open.
    const CollectionItem item = m_Model->at(row);
    std::error_code error;
    if (std::filesystem::is_regular_file(item.xpsPath, error)) {
        emit openRequested(item.xpsPath);
        return;
    }
    // Only one missing-file alert is open at a time. QPointer turns null once the old alert is
    // deleted.
    if (m_Alert)
        m_Alert->close();
    m_Alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Folivo"),
                              LocalizedString("FilePathNotFound").arg(PathText(item.xpsPath.filename())),
                              QMessageBox::NoButton, this);
    m_Alert->setObjectName(QStringLiteral("FileMissingAlert"));
    QPushButton *removeButton =
        m_Alert->addButton(LocalizedString("RemoveButtonTitle"), QMessageBox::AcceptRole);
    m_Alert->addButton(LocalizedString("NoTitle"), QMessageBox::RejectRole);
    m_Alert->setDefaultButton(removeButton);
    // The alert deletes itself on close, which nulls m_Alert.
    m_Alert->setAttribute(Qt::WA_DeleteOnClose);
    // The path is captured instead of the row, because rows may shift while the alert is open; the
    // row is looked up again on click.
    const std::filesystem::path path = item.xpsPath;
    connect(m_Alert, &QMessageBox::buttonClicked, this, [this, removeButton, path](QAbstractButton *button) {
        if (button != removeButton)
            return;
        const int current = m_Model->RowOfPath(path);
        if (current >= 0)
            RemoveItemsAtIndexes({current});
    });
    m_Alert->open();
}

void ImageBrowserController::addXPSButtonClicked() {
    // The dialog deletes itself on close.
    auto *dialog = new FileAndFolderDialog(this, LocalizedString("OpenDialogTitle"),
                                           LocalizedString("OpenDialogButton"));
    dialog->setObjectName(QStringLiteral("CollectionsOpenPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(LocalizedString("XPSFilesFilter"));
    // Folders are chosen as a whole: their XPS files are added, one level deep.
    connect(dialog, &FileAndFolderDialog::pathsChosen, this,
            [this](const QStringList &paths) { addImagesWithPaths(PathsOfTexts(paths), 0); });
    dialog->open();
}
