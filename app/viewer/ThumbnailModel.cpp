#include "viewer/ThumbnailModel.h"

#include "viewer/PageRenderer.h"

#include <algorithm>

namespace {

// Thumbnails kept, in kilobytes.
constexpr int kCacheKilobytes = 48 * 1024;
// Pages asked for kept on at most: more than a list shows at once, few enough that scrolling far past
// pages lets their requests give way.
constexpr size_t kMostAsked = 256;

} // namespace

ThumbnailModel::ThumbnailModel(QObject *parent) : QAbstractListModel(parent) {
    m_Images.setMaxCost(kCacheKilobytes);
    m_RequestTimer.setSingleShot(true);
    m_RequestTimer.setInterval(0);
    connect(&m_RequestTimer, &QTimer::timeout, this, &ThumbnailModel::RequestPending);
}

ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::setDocument(const QString &pdfPath, std::vector<QSizeF> pageSizes) {
    beginResetModel();
    m_Renderer.reset();
    m_Images.clear();
    m_Pending.clear();
    m_Asked.clear();
    m_Rendered = 0;
    ++m_Generation;
    m_PageSizes = pdfPath.isEmpty() ? std::vector<QSizeF>() : std::move(pageSizes);
    if (!m_PageSizes.empty()) {
        m_Renderer = std::make_unique<PageRenderer>(pdfPath);
        connect(m_Renderer.get(), &PageRenderer::pageRendered, this, &ThumbnailModel::OnRendered);
        connect(m_Renderer.get(), &PageRenderer::pageRefused, this, &ThumbnailModel::Answered);
    }
    endResetModel();
}

void ThumbnailModel::setImageSize(QSize box) {
    box = box.expandedTo(QSize(8, 8));
    if (box == m_ImageSize)
        return;
    m_ImageSize = box;
    m_Images.clear();
    m_Pending.clear();
    m_Asked.clear();
    ++m_Generation;
    if (!m_PageSizes.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void ThumbnailModel::setRenderingHeld(bool held) {
    m_Held = held;
    if (!held && !m_Pending.isEmpty())
        m_RequestTimer.start();
}

int ThumbnailModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_PageSizes.size());
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int page = index.row();
    if (role == Qt::DisplayRole)
        return QString::number(page + 1);
    if (role != Qt::DecorationRole)
        return QVariant();
    if (const QImage *image = m_Images.object(page))
        return *image;
    if (!m_Pending.contains(page)) {
        m_Pending.insert(page);
        const_cast<QTimer &>(m_RequestTimer).start();
    }
    return QVariant();
}

void ThumbnailModel::RequestPending() {
    if (!m_Renderer || m_Pending.isEmpty() || m_Held)
        return;
    // The pages asked for last come first; older requests not yet answered follow, up to a limit.
    std::vector<int> pages(m_Pending.begin(), m_Pending.end());
    std::sort(pages.begin(), pages.end());
    for (int page : m_Asked) {
        if (pages.size() >= kMostAsked)
            break;
        if (!m_Pending.contains(page))
            pages.push_back(page);
    }
    std::vector<PageRenderRequest> requests;
    m_Asked.clear();
    for (int page : pages) {
        const QSizeF size = m_PageSizes[size_t(page)];
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        // The page fills the box across or down, so the cell draws it without scaling.
        const double scale =
            std::min(m_ImageSize.width() / size.width(), m_ImageSize.height() / size.height());
        requests.push_back({page, scale, m_Generation, QRect()});
        m_Asked.push_back(page);
    }
    m_Pending.clear();
    m_Renderer->Request(requests);
}

void ThumbnailModel::OnRendered(quint64 key, int page, const QImage &image) {
    Answered(key, page);
    if (key != m_Generation || image.isNull() || page < 0 || page >= rowCount())
        return;
    m_Images.insert(page, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    ++m_Rendered;
    const QModelIndex changed = index(page);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

void ThumbnailModel::Answered(quint64 key, int page) {
    if (key == m_Generation)
        m_Asked.erase(std::remove(m_Asked.begin(), m_Asked.end(), page), m_Asked.end());
}
