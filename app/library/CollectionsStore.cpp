#include "library/CollectionsStore.h"

#include "FVUtil.h"
#include "platform/InfoPlist.h"

#include <QFileInfo>

#include <system_error>

const QString kCollectionsFileName = QStringLiteral("Collections.plist");

namespace {

const QString kURLData = QStringLiteral("URLData");
const QString kPDFFile = QStringLiteral("PDFFile");
const QString kPDFPageCount = QStringLiteral("PDFPageCount");
const QString kDate = QStringLiteral("Date");
const QString kPDFFileSize = QStringLiteral("PDFFileSize");
const QString kPDFFileDigest = QStringLiteral("PDFFileDigest");

// The fields an item sets; "URLData" is written empty (there is no sandbox to hold a bookmark for). A PDF
// path comes with its record, or replaces the record of the PDF before.
void SetFields(QVariantMap &entry, const CollectionItem &item, bool withURLData) {
    if (withURLData)
        entry.insert(kURLData, QByteArray());
    if (!item.pdfPath.isEmpty()) {
        entry.insert(kPDFFile, item.pdfPath);
        entry.remove(kPDFFileSize);
        entry.remove(kPDFFileDigest);
        if (item.pdfRecord.IsSet()) {
            entry.insert(kPDFFileSize, qlonglong(item.pdfRecord.size));
            entry.insert(kPDFFileDigest, item.pdfRecord.digest);
        }
    }
    if (item.pageCount != 0)
        entry.insert(kPDFPageCount, qlonglong(item.pageCount));
    if (item.date.isValid())
        entry.insert(kDate, item.date);
}

void RemoveCachedPDF(const QString &pdf) {
    if (!IsCachedPDF(pdf))
        return;
    std::error_code error;
    std::filesystem::remove(pdf.toStdString(), error);
}

// The record kept with the entry; unset when it is missing or not of its types.
CacheFileRecord RecordOf(const QVariantMap &fields) {
    const QVariant size = fields.value(kPDFFileSize);
    const QVariant digest = fields.value(kPDFFileDigest);
    if (size.typeId() != QMetaType::LongLong || digest.typeId() != QMetaType::QByteArray)
        return {};
    return {size.toLongLong(), digest.toByteArray()};
}

} // namespace

CollectionsLoad ReadCollections() {
    CollectionsLoad load;
    QVariantMap store;
    if (!ReadInfoPlist(store, kCollectionsFileName, &load.trouble))
        return load;
    for (auto entry = store.cbegin(); entry != store.cend(); ++entry) {
        if (!QFileInfo::exists(entry.key()))
            continue;
        const QVariantMap fields = entry.value().toMap();
        CollectionItem item;
        item.xpsPath = entry.key();
        item.pdfPath = fields.value(kPDFFile).toString();
        item.pdfRecord = RecordOf(fields);
        item.pageCount = fields.value(kPDFPageCount).toLongLong();
        const QVariant date = fields.value(kDate);
        if (date.typeId() == QMetaType::QDateTime)
            item.date = date.toDateTime();
        load.items.push_back(item);
    }
    return load;
}

bool WriteCollections(const std::vector<CollectionItem> &items) {
    QVariantMap store;
    for (const CollectionItem &item : items) {
        QVariantMap entry;
        SetFields(entry, item, true);
        store.insert(item.xpsPath, entry);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool AddUpdateObjAndWriteCollections(const std::vector<CollectionItem> &items) {
    QVariantMap store;
    ReadInfoPlist(store, kCollectionsFileName);
    for (const CollectionItem &item : items) {
        const bool existing = store.contains(item.xpsPath);
        QVariantMap entry = store.value(item.xpsPath).toMap();
        SetFields(entry, item, !existing);
        store.insert(item.xpsPath, entry);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool RemoveObjAndWriteCollections(const std::vector<CollectionItem> &items) {
    QVariantMap store;
    if (!ReadInfoPlist(store, kCollectionsFileName))
        return false;
    for (const CollectionItem &item : items) {
        if (!store.contains(item.xpsPath))
            continue;
        const QString pdf = store.value(item.xpsPath).toMap().value(kPDFFile).toString();
        if (pdf != item.xpsPath)
            RemoveCachedPDF(pdf);
        store.remove(item.xpsPath);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool IsCachedPDF(const QString &pdf) {
    if (pdf.isEmpty())
        return false;
    std::error_code error;
    const std::filesystem::path path = pdf.toStdString();
    if (std::filesystem::is_symlink(path, error) || !std::filesystem::is_regular_file(path, error))
        return false;
    const std::filesystem::path folder =
        std::filesystem::canonical(GetApplicationSupportFolder("Folivo-Files"), error);
    if (error)
        return false;
    const std::filesystem::path parent = std::filesystem::canonical(path.parent_path(), error);
    return !error && parent == folder;
}

CachedPDF CachedPDFOf(const std::vector<CollectionItem> &items, const QString &xpsPath) {
    for (const CollectionItem &item : items) {
        if (item.xpsPath != xpsPath)
            continue;
        const std::filesystem::path pdf = item.pdfPath.toStdString();
        if (item.pdfPath.isEmpty() || !HasRecordedSize(pdf, item.pdfRecord))
            return {};
        return {pdf, item.pdfRecord};
    }
    return {};
}

void RemoveCachedPDFUnlessHeld(const std::vector<CollectionItem> &items, const QString &pdf) {
    for (const CollectionItem &item : items)
        if (item.pdfPath == pdf || item.xpsPath == pdf)
            return;
    RemoveCachedPDF(pdf);
}
