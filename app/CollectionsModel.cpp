/*
 * Holds the collection items for a list view and supplies their previews lazily. The first time a
 * row with a PDF is shown, data() asks PreviewMaker for a preview and records its key in
 * m_Requested. The queued previewMade signal reaches OnPreviewMade, which caches the image and
 * announces the row's change. SetImages, Insert, RemoveRows and Update edit m_Images inside the
 * model's begin/end notifications.
 */
#include "CollectionsModel.h"

#include "DocumentIcon.h"
#include "FVImageBrowserViewCell.h"
#include "PreviewMaker.h"

#include <algorithm>

namespace {

// Pixels of the longest side of a preview: a cell at the largest zoom.
constexpr int kPreviewSide = 512;
// Previews kept, in bytes-ish units of one preview each.
constexpr int kPreviewsKept = 300;

} // namespace

CollectionsModel::CollectionsModel(QObject *parent)
    : QAbstractListModel(parent), m_Previews(new PreviewMaker(kPreviewSide, this)) {
    // QCache gives each insert the default cost of 1, so this keeps about 300 previews and evicts
    // the least recently used ones.
    m_PreviewCache.setMaxCost(kPreviewsKept);
    connect(m_Previews, &PreviewMaker::previewMade, this, &CollectionsModel::OnPreviewMade,
            Qt::QueuedConnection);
}

CollectionsModel::~CollectionsModel() = default;

int CollectionsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_Images.size());
}

Qt::ItemFlags CollectionsModel::flags(const QModelIndex &index) const {
    // The invalid root index is drop-enabled so items can be dropped into the list itself; items
    // are not drop targets.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsDropEnabled;
}

QString CollectionsModel::PreviewKey(const CollectionItem &item) const {
    // The NUL separator keeps distinct pairs apart: "ab"+"c" and "a"+"bc" would otherwise give the
    // same key.
    return item.xpsPath + QChar(0) + item.pdfPath;
}

QVariant CollectionsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CollectionItem &item = m_Images[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return role == Qt::DisplayRole ? item.imageTitle() : item.xpsPath;
    case kImageSubtitleRole:
        return item.imageSubtitle();
    case Qt::DecorationRole: {
        if (item.pdfPath.isEmpty())
            return DocumentIcon(item.IsOpenXPS());
        const QString key = PreviewKey(item);
        if (QImage *preview = m_PreviewCache.object(key))
            return *preview;
        // A key is requested only once, until its preview arrives or SetImages clears the set, so
        // repeated repaints queue no duplicates.
        if (!m_Requested.contains(key)) {
            m_Requested.insert(key);
            m_Previews->Request(key, item.pdfPath);
        }
        return DocumentIcon(item.IsOpenXPS());
    }
    default:
        return {};
    }
}

void CollectionsModel::OnPreviewMade(const QString &key, const QImage &image) {
    ++m_PreviewsMade;
    // A failed preview leaves the icon; it is asked again when the item changes.
    if (image.isNull())
        return;
    // The cache takes ownership of the copy; only the first row with this key is signalled.
    m_PreviewCache.insert(key, new QImage(image));
    m_Requested.remove(key);
    for (size_t row = 0; row < m_Images.size(); ++row) {
        if (PreviewKey(m_Images[row]) == key) {
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed, {Qt::DecorationRole});
            emit previewArrived(int(row));
            break;
        }
    }
}

void CollectionsModel::SetImages(std::vector<CollectionItem> images) {
    beginResetModel();
    m_Images = std::move(images);
    m_Previews->Clear();
    // The preview cache is kept because its keys are built from paths and stay valid across a
    // reload.
    m_Requested.clear();
    endResetModel();
}

void CollectionsModel::Insert(int row, const std::vector<CollectionItem> &items) {
    if (items.empty())
        return;
    // A row past the end appends: with 3 rows, row 10 becomes 3.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row + int(items.size()) - 1);
    m_Images.insert(m_Images.begin() + row, items.begin(), items.end());
    endInsertRows();
}

void CollectionsModel::RemoveRows(QList<int> rows) {
    // In descending order, erasing one row never shifts a row still to be removed; duplicates are
    // dropped so no index is removed twice.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_Images.erase(m_Images.begin() + row);
        endRemoveRows();
    }
}

void CollectionsModel::Update(int row, const CollectionItem &item) {
    if (row < 0 || row >= rowCount())
        return;
    m_Images[size_t(row)] = item;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

int CollectionsModel::RowOfPath(const QString &xpsPath) const {
    for (size_t row = 0; row < m_Images.size(); ++row)
        if (m_Images[row].xpsPath == xpsPath)
            return int(row);
    return -1;
}
