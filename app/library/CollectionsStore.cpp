/*
 * Reads and writes the Collections store, a property list that maps each XPS path's stored text to
 * a map of fields. It also decides when a cached PDF may be reused or deleted. Items become
 * entries through SetFields and come back through RecordOf, SourceRecordOf and PDFFileOf.
 * AddUpdateObjAndWriteCollections and RemoveObjAndWriteCollections read the current store first,
 * so entries not named keep their place, while WriteCollections replaces the store from the items
 * alone. PDFs are deleted only when they are regular files directly inside the "Folivo-Files"
 * folder.
 */
#include "library/CollectionsStore.h"

#include "FVUtil.h"
#include "platform/InfoPlist.h"
#include "platform/PathText.h"

#include <system_error>

const QString kCollectionsFileName = QStringLiteral("Collections.plist");

namespace {

// These strings are the keys in the file; renaming one leaves the values stored under the old key
// unread.
const QString kURLData = QStringLiteral("URLData");
const QString kPDFFile = QStringLiteral("PDFFile");
const QString kPDFPageCount = QStringLiteral("PDFPageCount");
const QString kDate = QStringLiteral("Date");
const QString kPDFFileSize = QStringLiteral("PDFFileSize");
const QString kPDFFileDigest = QStringLiteral("PDFFileDigest");
const QString kXPSFileSize = QStringLiteral("XPSFileSize");
const QString kXPSFileModified = QStringLiteral("XPSFileModified");
const QString kXPSFileInode = QStringLiteral("XPSFileInode");
const QString kXPSFileChanged = QStringLiteral("XPSFileChanged");

// The fields an item sets; "URLData" is written empty (there is no sandbox to hold a bookmark for). A PDF
// path comes with its records, or replaces the records of the PDF before.
void SetFields(QVariantMap &entry, const CollectionItem &item, bool withURLData) {
    // Only a new entry gets the field; AddUpdateObjAndWriteCollections passes false for an entry
    // already present, keeping its value.
    if (withURLData)
        entry.insert(kURLData, QByteArray());
    if (!item.pdfPath.empty()) {
        entry.insert(kPDFFile, PathStoreText(item.pdfPath));
        // Clearing every record first means a new PDF written without records inherits none from
        // the PDF before, so each record on the entry describes the file named in "PDFFile".
        for (const QString &key : {kPDFFileSize, kPDFFileDigest, kXPSFileSize, kXPSFileModified, kXPSFileInode,
                                   kXPSFileChanged})
            entry.remove(key);
        if (item.pdfRecord.IsSet()) {
            entry.insert(kPDFFileSize, qlonglong(item.pdfRecord.size));
            entry.insert(kPDFFileDigest, item.pdfRecord.digest);
        }
        if (item.xpsRecord.IsSet()) {
            entry.insert(kXPSFileSize, qlonglong(item.xpsRecord.size));
            entry.insert(kXPSFileModified, qlonglong(item.xpsRecord.modified));
            // The inode's bits as they are, in the store's signed integer.
            entry.insert(kXPSFileInode, qlonglong(item.xpsRecord.inode));
            entry.insert(kXPSFileChanged, qlonglong(item.xpsRecord.changed));
        }
    }
    // A zero page count and an invalid date are left out, so an entry updated in place keeps its
    // earlier values for them.
    if (item.pageCount != 0)
        entry.insert(kPDFPageCount, qlonglong(item.pageCount));
    if (item.date.isValid())
        entry.insert(kDate, item.date);
}

void RemoveCachedPDF(const std::filesystem::path &pdf) {
    // Files outside the cache folder are never deleted.
    if (!IsCachedPDF(pdf))
        return;
    std::error_code error;
    // Errors are ignored, so a PDF that is already gone is not a failure.
    std::filesystem::remove(pdf, error);
}

// The record kept with the entry; unset when it is missing or not of its types.
CacheFileRecord RecordOf(const QVariantMap &fields) {
    const QVariant size = fields.value(kPDFFileSize);
    const QVariant digest = fields.value(kPDFFileDigest);
    // The types must match exactly: a missing key, or a size stored as text, gives an unset
    // record.
    if (size.typeId() != QMetaType::LongLong || digest.typeId() != QMetaType::QByteArray)
        return {};
    return {size.toLongLong(), digest.toByteArray()};
}

// Unset for an entry written before the inode and change time were kept: its file is converted once more.
SourceFileRecord SourceRecordOf(const QVariantMap &fields) {
    // All four fields must be integers; one missing makes the whole record unset.
    for (const QString &key : {kXPSFileSize, kXPSFileModified, kXPSFileInode, kXPSFileChanged})
        if (fields.value(key).typeId() != QMetaType::LongLong)
            return {};
    return {fields.value(kXPSFileSize).toLongLong(), fields.value(kXPSFileModified).toLongLong(),
            uint64_t(fields.value(kXPSFileInode).toLongLong()), fields.value(kXPSFileChanged).toLongLong()};
}

std::filesystem::path PDFFileOf(const QVariantMap &fields) {
    return PathOfStoreText(fields.value(kPDFFile).toString());
}

} // namespace

CollectionsLoad ReadCollections() {
    CollectionsLoad load;
    QVariantMap store;
    // When the read fails, no items are returned and ReadInfoPlist fills in the trouble.
    if (!ReadInfoPlist(store, kCollectionsFileName, &load.trouble))
        return load;
    for (auto entry = store.cbegin(); entry != store.cend(); ++entry) {
        CollectionItem item;
        item.xpsPath = PathOfStoreText(entry.key());
        std::error_code error;
        // Entries whose XPS file is gone, or cannot be checked, are skipped rather than deleted; a
        // later WriteCollections of the loaded items drops them.
        if (!std::filesystem::exists(item.xpsPath, error))
            continue;
        const QVariantMap fields = entry.value().toMap();
        item.pdfPath = PDFFileOf(fields);
        item.pdfRecord = RecordOf(fields);
        item.xpsRecord = SourceRecordOf(fields);
        // A missing key gives 0.
        item.pageCount = fields.value(kPDFPageCount).toLongLong();
        const QVariant date = fields.value(kDate);
        // A date stored as any other type leaves the date invalid.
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
        // Each entry is built fresh, so "URLData" is always written empty here.
        SetFields(entry, item, true);
        store.insert(PathStoreText(item.xpsPath), entry);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool AddUpdateObjAndWriteCollections(const std::vector<CollectionItem> &items) {
    QVariantMap store;
    // The read's result is not checked: when it fails, the store is written from these items
    // alone.
    ReadInfoPlist(store, kCollectionsFileName);
    for (const CollectionItem &item : items) {
        const QString key = PathStoreText(item.xpsPath);
        const bool existing = store.contains(key);
        QVariantMap entry = store.value(key).toMap();
        SetFields(entry, item, !existing);
        store.insert(key, entry);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool RemoveObjAndWriteCollections(const std::vector<CollectionItem> &items) {
    QVariantMap store;
    // This function writes nothing when the store cannot be read.
    if (!ReadInfoPlist(store, kCollectionsFileName))
        return false;
    for (const CollectionItem &item : items) {
        const QString key = PathStoreText(item.xpsPath);
        if (!store.contains(key))
            continue;
        const std::filesystem::path pdf = PDFFileOf(store.value(key).toMap());
        // An entry whose "PDFFile" names its own XPS file keeps that file.
        if (pdf != item.xpsPath)
            RemoveCachedPDF(pdf);
        store.remove(key);
    }
    return WriteInfoPlist(store, kCollectionsFileName);
}

bool IsCachedPDF(const std::filesystem::path &path) {
    if (path.empty())
        return false;
    std::error_code error;
    // is_symlink is checked first because is_regular_file follows links; a link in the cache
    // folder pointing elsewhere is refused.
    if (std::filesystem::is_symlink(path, error) || !std::filesystem::is_regular_file(path, error))
        return false;
    // canonical resolves links and ".." and fails when the folder does not exist; in that case no
    // path counts as cached.
    const std::filesystem::path folder =
        std::filesystem::canonical(GetApplicationSupportFolder("Folivo-Files"), error);
    if (error)
        return false;
    const std::filesystem::path parent = std::filesystem::canonical(path.parent_path(), error);
    // Equality with the parent admits only files directly in the folder, not in its subfolders.
    return !error && parent == folder;
}

CachedPDF CachedPDFOf(const std::vector<CollectionItem> &items, const std::filesystem::path &xpsPath) {
    for (const CollectionItem &item : items) {
        if (item.xpsPath != xpsPath)
            continue;
        // Only the first item with the path is checked. It needs a PDF path and a stored XPS
        // record that equals the file's current record, and the PDF must still have its recorded
        // size.
        if (item.pdfPath.empty() || !item.xpsRecord.IsSet() || RecordOfSource(xpsPath) != item.xpsRecord ||
            !HasRecordedSize(item.pdfPath, item.pdfRecord))
            return {};
        return {item.pdfPath, item.pdfRecord, item.xpsRecord};
    }
    return {};
}

void RemoveCachedPDFUnlessHeld(const std::vector<CollectionItem> &items, const std::filesystem::path &pdf) {
    // A path still used by any item, as its PDF or as its XPS file, is kept.
    for (const CollectionItem &item : items)
        if (item.pdfPath == pdf || item.xpsPath == pdf)
            return;
    RemoveCachedPDF(pdf);
}
