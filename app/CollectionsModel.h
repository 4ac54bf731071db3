// The items of Collections in display order, as a list model for the browser: title, subtitle and a
// preview (the cached PDF's first page, made in the background, else the generic icon).
#pragma once

#include "CollectionItem.h"

#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QSet>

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
    int RowOfPath(const QString &xpsPath) const;

    // Previews made so far (for benchmarks and tests).
    int previewsMade() const { return m_PreviewsMade; }

signals:
    void previewArrived(int row);

private:
    void OnPreviewMade(const QString &key, const QImage &image);
    QString PreviewKey(const CollectionItem &item) const;

    std::vector<CollectionItem> m_Images;
    PreviewMaker *m_Previews;
    mutable QCache<QString, QImage> m_PreviewCache;
    mutable QSet<QString> m_Requested;
    int m_PreviewsMade = 0;
};
