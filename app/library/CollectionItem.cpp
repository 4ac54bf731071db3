/*
 * Derives an item's display text and file checks from its paths, asking the file system on each
 * call, so results follow files changed on disk. The subtitle drops the size when it cannot be
 * read.
 */
#include "library/CollectionItem.h"

#include "FVUtil.h"
#include "platform/PathText.h"

#include <QFileInfo>

#include <system_error>

QString CollectionItem::imageTitle() const {
    // completeBaseName drops only the last suffix, so "a.b.xps" gives "a.b".
    return QFileInfo(PathText(xpsPath.filename())).completeBaseName();
}

QString CollectionItem::imageSubtitle() const {
    if (pageCount == 0)
        return {};
    // For example, 1 gives "1 Page" and 3 gives "3 Pages".
    const QString pages = QStringLiteral("%1 %2").arg(pageCount).arg(
        pageCount == 1 ? QStringLiteral("Page") : QStringLiteral("Pages"));
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(xpsPath, error);
    if (error)
        return pages;
    return pages + QStringLiteral(", ") + QString::fromStdString(GetFileSizeString(double(size)));
}

bool CollectionItem::HasPDF() const {
    std::error_code error;
    return !pdfPath.empty() && std::filesystem::is_regular_file(pdfPath, error);
}

bool CollectionItem::IsOpenXPS() const {
    return QFileInfo(PathText(xpsPath.filename()))
               .suffix()
               .compare(QStringLiteral("oxps"), Qt::CaseInsensitive) == 0;
}
