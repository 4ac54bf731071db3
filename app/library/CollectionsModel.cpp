/*
 * Serves the Collections items to a list view and keeps their preview images sized to the cells'
 * frame. For the decoration role, data() looks in a cache keyed by the XPS and PDF paths. It asks
 * PreviewMaker for previews that are missing or of the wrong size, and returns a scaled copy or
 * the generic icon until they come. OnPreviewMade is queued back to this object; it stores the
 * result and signals the row. setPreviewSize changes the target box and marks every decoration
 * stale, so each preview is fitted again.
 */
#include "library/CollectionsModel.h"

#include "controls/FVImageBrowserViewCell.h"
#include "library/DocumentIcon.h"
#include "library/PreviewMaker.h"
#include "platform/PathText.h"

#include <algorithm>
#include <cmath>

namespace {

// Previews kept, in kilobytes.
constexpr int kPreviewKilobytes = 128 * 1024;

// The title of the item at `row`, told apart from the others that share it: by the file's extension, and
// where even the file names are the same, by the folder holding it.
QString DistinctTitle(const std::vector<CollectionItem> &items, size_t row) {
    const CollectionItem &item = items[row];
    const QString title = item.imageTitle();
    bool titleShared = false;
    bool nameShared = false;
    for (size_t other = 0; other < items.size(); ++other) {
        if (other == row || items[other].imageTitle() != title)
            continue;
        titleShared = true;
        // File names are compared only among items whose title matched, so nameShared implies
        // titleShared.
        nameShared = nameShared || items[other].xpsPath.filename() == item.xpsPath.filename();
    }
    const QString name = PathText(item.xpsPath.filename());
    // For example, "a.xps" and "a.oxps" both have the title "a", so each shows its file name. Two
    // "a.xps" files in folders x and y show "a.xps (x)" and "a.xps (y)".
    if (!titleShared)
        return title;
    if (!nameShared)
        return name;
    return QStringLiteral("%1 (%2)").arg(name, PathText(item.xpsPath.parent_path().filename()));
}

} // namespace

CollectionsModel::CollectionsModel(QObject *parent)
    : QAbstractListModel(parent), m_Previews(new PreviewMaker(this)) {
    // QCache charges each entry the cost Keep gives in kilobytes, so about 128 MiB of previews are
    // held before the least recently used are dropped.
    m_PreviewCache.setMaxCost(kPreviewKilobytes);
    // Queued, so OnPreviewMade runs later from the event loop and never emits dataChanged while
    // data() is still running.
    connect(m_Previews, &PreviewMaker::previewMade, this, &CollectionsModel::OnPreviewMade,
            Qt::QueuedConnection);
}

CollectionsModel::~CollectionsModel() = default;

int CollectionsModel::rowCount(const QModelIndex &parent) const {
    // A flat list: children of a valid index have no rows.
    return parent.isValid() ? 0 : int(m_Images.size());
}

Qt::ItemFlags CollectionsModel::flags(const QModelIndex &index) const {
    // The invalid index stands for the empty space of the view, so drops onto the list itself are
    // accepted.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsDropEnabled;
}

QString CollectionsModel::PreviewKey(const CollectionItem &item) const {
    // The NUL separator keeps the two paths apart. Because the key changes with the PDF path, a
    // replaced PDF gets a new preview.
    return PathStoreText(item.xpsPath) + QChar(0) + PathStoreText(item.pdfPath);
}

QVariant CollectionsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CollectionItem &item = m_Images[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return role == Qt::DisplayRole ? DistinctTitle(m_Images, size_t(index.row()))
                                       : PathText(item.xpsPath);
    case kImageSubtitleRole:
        return item.imageSubtitle();
    case Qt::DecorationRole: {
        // Slot 0 holds the XPS icon and slot 1 the OXPS icon. Each is fitted once and fitted again
        // only after the box or pixel ratio changes and Fits fails.
        QImage &icon = m_Icons[item.IsOpenXPS() ? 1 : 0];
        if (!Fits(icon))
            icon = Fitted(DocumentIcon(item.IsOpenXPS()));
        if (item.pdfPath.empty())
            return icon;
        const QString key = PreviewKey(item);
        // In device pixels: the default 205x165 at ratio 2 gives 410x330.
        const QSize box = m_Box * m_PixelRatio;
        QImage *preview = m_PreviewCache.object(key);
        if (preview && Fits(*preview))
            return *preview;
        // A key is asked for once per box, so repeated paints do not send repeated requests, but a
        // new box after a resize asks again.
        if (m_Requested.value(key) != box) {
            m_Requested.insert(key, box);
            m_Previews->Request(key, PathText(item.pdfPath), box);
        }
        if (!preview)
            return icon;
        // Scaled once, until the preview of this size comes.
        const QImage scaled = Fitted(*preview);
        // Storing the scaled copy over the wrong-sized one makes the next call take the Fits
        // branch above instead of scaling again.
        Keep(key, scaled);
        return scaled;
    }
    default:
        return {};
    }
}

void CollectionsModel::OnPreviewMade(const QString &key, const QImage &image) {
    // Failed replies are counted too.
    ++m_PreviewsMade;
    // A failed preview leaves the icon; it is asked again when the item changes.
    if (image.isNull())
        return;
    QImage preview = image;
    // Tagging the ratio lets Fits compare the image with the box and lets the view draw it at its
    // logical size.
    preview.setDevicePixelRatio(m_PixelRatio);
    // A reply for an older box leaves the request for the current box pending, so it is not sent
    // again.
    if (Fits(preview))
        m_Requested.remove(key);
    // Kept even when it does not fit; data() scales it until the right size arrives.
    Keep(key, preview);
    for (size_t row = 0; row < m_Images.size(); ++row) {
        // Stops at the first row holding the key.
        if (PreviewKey(m_Images[row]) == key) {
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed, {Qt::DecorationRole});
            emit previewArrived(int(row));
            break;
        }
    }
}

void CollectionsModel::setPreviewSize(QSize frame, qreal pixelRatio) {
    // A frame of 0x0 becomes 1x1, since scaling to an empty box would give a null image.
    frame = frame.expandedTo(QSize(1, 1));
    if (frame == m_Box && pixelRatio == m_PixelRatio)
        return;
    m_Box = frame;
    m_PixelRatio = pixelRatio;
    if (!m_Images.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

bool CollectionsModel::Fits(const QImage &image) const {
    if (image.isNull() || image.devicePixelRatio() != m_PixelRatio)
        return false;
    const QSize box = m_Box * m_PixelRatio;
    // Filling the box across or down, to a pixel.
    return image.width() <= box.width() + 1 && image.height() <= box.height() + 1 &&
           (std::abs(image.width() - box.width()) <= 1 || std::abs(image.height() - box.height()) <= 1);
}

QImage CollectionsModel::Fitted(const QImage &image) const {
    if (Fits(image))
        return image;
    QImage scaled = image.scaled(m_Box * m_PixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(m_PixelRatio);
    return scaled;
}

void CollectionsModel::Keep(const QString &key, const QImage &image) const {
    // The cost is at least 1, so tiny images still count. A 410x330 image of 4 bytes per pixel
    // costs 528. Keep is const so that data() can call it; the cache is mutable.
    m_PreviewCache.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

void CollectionsModel::SetImages(std::vector<CollectionItem> images) {
    beginResetModel();
    m_Images = std::move(images);
    m_Previews->Clear();
    // Emptying m_Requested makes every row of the new list ask again. The cache is kept, so an
    // item with the same paths can still find its preview there.
    m_Requested.clear();
    endResetModel();
}

void CollectionsModel::Insert(int row, const std::vector<CollectionItem> &items) {
    if (items.empty())
        return;
    // A negative row prepends; a row past the end appends.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row + int(items.size()) - 1);
    m_Images.insert(m_Images.begin() + row, items.begin(), items.end());
    endInsertRows();
    // Other rows may now gain or lose their extension or folder in their titles.
    TitlesMayHaveChanged();
}

void CollectionsModel::TitlesMayHaveChanged() {
    if (!m_Images.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void CollectionsModel::RemoveRows(QList<int> rows) {
    // Going from the highest row down keeps the lower indices valid. After sorting, unique drops
    // repeats, so {2, 5, 2} becomes {5, 2}.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows({}, row, row);
        m_Images.erase(m_Images.begin() + row);
        endRemoveRows();
    }
    TitlesMayHaveChanged();
}

void CollectionsModel::Update(int row, const CollectionItem &item) {
    if (row < 0 || row >= rowCount())
        return;
    m_Images[size_t(row)] = item;
    const QModelIndex changed = index(row);
    // With no roles given, views treat every role as changed, so the preview key is rebuilt from
    // the new PDF path.
    emit dataChanged(changed, changed);
}

int CollectionsModel::RowOfPath(const std::filesystem::path &xpsPath) const {
    // A linear scan that returns the first match.
    for (size_t row = 0; row < m_Images.size(); ++row)
        if (m_Images[row].xpsPath == xpsPath)
            return int(row);
    return -1;
}
