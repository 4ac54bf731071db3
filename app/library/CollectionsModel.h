// The items of Collections in display order, as a list model for the browser: title (with the extension,
// or the folder, where titles are the same), subtitle and a preview (the cached PDF's first page, made in
// the background, else the generic icon), each image at the size of the cells' image frame, so the cells
// draw it without scaling.
#pragma once

#include "library/CollectionItem.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QSize>

#include <filesystem>
#include <vector>

class PreviewMaker;

class CollectionsModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CollectionsModel(QObject *parent = nullptr);
    ~CollectionsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const std::vector<CollectionItem> &images() const { return m_Images; }
    const CollectionItem &at(int row) const { return m_Images[size_t(row)]; }
    // The whole list changes (a load or a sort).
    void SetImages(std::vector<CollectionItem> images);
    void Insert(int row, const std::vector<CollectionItem> &items);
    // The rows go, highest first.
    void RemoveRows(QList<int> rows);
    // The row's item changed (its PDF or date).
    void Update(int row, const CollectionItem &item);
    // 0-based row of the path; -1 when it is not there.
    int RowOfPath(const std::filesystem::path &xpsPath) const;

    // The cells' image frame in device-independent pixels and the screen's pixel ratio: previews of
    // another size are scaled once and made again.
    void setPreviewSize(QSize frame, qreal pixelRatio = 1);
    QSize previewSize() const { return m_Box; }

    // Previews made so far (for benchmarks and tests).
    int previewsMade() const { return m_PreviewsMade; }

signals:
    void previewArrived(int row);

private:
    // Titles tell apart items of the same name, so a row added or removed changes the others'.
    void TitlesMayHaveChanged();
    void OnPreviewMade(const QString &key, const QImage &image);
    QString PreviewKey(const CollectionItem &item) const;
    // The image at the preview size: as it is when it fits, else scaled.
    QImage Fitted(const QImage &image) const;
    bool Fits(const QImage &image) const;
    void Keep(const QString &key, const QImage &image) const;

    std::vector<CollectionItem> m_Images;
    PreviewMaker *m_Previews;
    mutable QCache<QString, QImage> m_PreviewCache;
    // The box each preview not yet made was asked for.
    mutable QHash<QString, QSize> m_Requested;
    mutable QImage m_Icons[2];
    QSize m_Box{205, 165};
    qreal m_PixelRatio = 1;
    int m_PreviewsMade = 0;
};
