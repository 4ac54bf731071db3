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

void ThumbnailModel::setDocument(const QString &pdfPath, std::vector<QSizeF> pageSizes, int sizesRead) {
    beginResetModel();
    m_Renderer.reset();
    m_Images.clear();
    m_Pending.clear();
    m_Asked.clear();
    m_Rendered = 0;
    ++m_Generation;
    m_PageSizes = pdfPath.isEmpty() ? std::vector<QSizeF>() : std::move(pageSizes);
    m_SizesRead = std::clamp(sizesRead, 0, int(m_PageSizes.size()));
    m_Path = m_PageSizes.empty() ? QString() : pdfPath;
    endResetModel();
}

void ThumbnailModel::setPageSizes(std::vector<QSizeF> pageSizes, int sizesRead) {
    if (pageSizes.size() != m_PageSizes.size())
        return;
    // Only the sizes of pages not read yet change, and those have no thumbnail yet.
    m_PageSizes = std::move(pageSizes);
    m_SizesRead = std::clamp(sizesRead, m_SizesRead, int(m_PageSizes.size()));
    // The thumbnails that waited for their sizes are asked for now.
    if (!m_Pending.isEmpty())
        m_RequestTimer.start();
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
    if (m_Path.isEmpty() || m_Pending.isEmpty() || m_Held)
        return;
    // The renderer opens its copy of the PDF once the first thumbnails are asked for, so that while
    // rendering is held it does not compete with the page shown first.
    if (!m_Renderer) {
        m_Renderer = std::make_unique<PageRenderer>(m_Path);
        connect(m_Renderer.get(), &PageRenderer::pageRendered, this, &ThumbnailModel::OnRendered);
        connect(m_Renderer.get(), &PageRenderer::pageRefused, this, &ThumbnailModel::Answered);
    }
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
    QSet<int> waiting;
    for (int page : pages) {
        // Rendered once its size has come in.
        if (page >= m_SizesRead) {
            waiting.insert(page);
            continue;
        }
        const QSizeF size = m_PageSizes[size_t(page)];
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        // The page fills the box across or down, so the cell draws it without scaling.
        const double scale =
            std::min(m_ImageSize.width() / size.width(), m_ImageSize.height() / size.height());
        requests.push_back({page, scale, m_Generation, QRect()});
        m_Asked.push_back(page);
    }
    m_Pending = std::move(waiting);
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
