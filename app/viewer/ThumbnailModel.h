// The pages of a PDF as a list of thumbnails: an image appears once its page has been rendered in the
// background; only pages the view asks for are rendered, newest requests first, older ones kept on.
#pragma once

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class PageRenderer;

class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ThumbnailModel(QObject *parent = nullptr);
    ~ThumbnailModel() override;

    // The PDF and its page sizes in points, of which the first `sizesRead` are read and the others stand
    // in until theirs come in; an empty path empties the list.
    void setDocument(const QString &pdfPath, std::vector<QSizeF> pageSizes, int sizesRead);
    // More sizes have come in; a page's thumbnail waits for its size.
    void setPageSizes(std::vector<QSizeF> pageSizes, int sizesRead);
    // The box a thumbnail fits in, in pixels; images of another size are rendered again.
    void setImageSize(QSize box);
    QSize imageSize() const { return m_ImageSize; }
    // While held, thumbnails asked for wait, so the page shown first renders alone.
    void setRenderingHeld(bool held);
    // Thumbnails rendered since the document was set.
    int renderedCount() const { return m_Rendered; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: "%ld" with the page number; decoration: the image, null until rendered.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void RequestPending();
    void OnRendered(quint64 key, int page, const QImage &image);
    void Answered(quint64 key, int page);

    QString m_Path;
    std::unique_ptr<PageRenderer> m_Renderer;
    std::vector<QSizeF> m_PageSizes;
    int m_SizesRead = 0;
    mutable QCache<int, QImage> m_Images;
    mutable QSet<int> m_Pending;
    // Pages asked for and not yet back, the newest first. Each new set of requests carries them on, since a
    // view repaints only part of itself and would not ask again for a page still in sight.
    std::vector<int> m_Asked;
    QTimer m_RequestTimer;
    QSize m_ImageSize{150, 110};
    quint64 m_Generation = 0;
    bool m_Held = false;
    int m_Rendered = 0;
};
