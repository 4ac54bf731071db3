#include "library/CollectionItem.h"

#include "FVUtil.h"

#include <QFileInfo>

QString CollectionItem::imageTitle() const {
    return QFileInfo(xpsPath).completeBaseName();
}

QString CollectionItem::imageSubtitle() const {
    if (pageCount == 0)
        return {};
    const QString pages = QStringLiteral("%1 %2").arg(pageCount).arg(
        pageCount == 1 ? QStringLiteral("Page") : QStringLiteral("Pages"));
    const QFileInfo info(xpsPath);
    if (!info.exists())
        return pages;
    return pages + QStringLiteral(", ") + QString::fromStdString(GetFileSizeString(double(info.size())));
}

bool CollectionItem::HasPDF() const {
    return !pdfPath.isEmpty() && QFileInfo(pdfPath).isFile();
}

bool CollectionItem::IsOpenXPS() const {
    return QFileInfo(xpsPath).suffix().compare(QStringLiteral("oxps"), Qt::CaseInsensitive) == 0;
}
