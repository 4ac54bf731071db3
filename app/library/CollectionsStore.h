// "Collections.plist" in "Folivo-Info": a dictionary keyed by each XPS file's path (in the form that gives
// its bytes back, PathStoreText), holding "URLData", "PDFFile", "PDFPageCount" and "Date", and with a PDF
// made since the record of it, "PDFFileSize" (integer) and "PDFFileDigest" (data), and since the record of
// the XPS file it was made from, "XPSFileSize" and "XPSFileModified" (integers, the second in nanoseconds
// since 1970). Removing an item deletes its cached PDF, but only a file in the cache folder "Folivo-Files".
#pragma once

#include "library/CollectionItem.h"
#include "platform/StoreTrouble.h"

#include <filesystem>
#include <vector>

extern const QString kCollectionsFileName;

struct CollectionsLoad {
    std::vector<CollectionItem> items; // entries whose XPS file still exists
    StoreTrouble trouble;              // a damaged store moved aside, or one left in place
};

// Reads the store.
CollectionsLoad ReadCollections();
// Writes a new store from the items alone.
bool WriteCollections(const std::vector<CollectionItem> &items);
// Updates or adds the items' entries (an existing entry keeps its "URLData").
bool AddUpdateObjAndWriteCollections(const std::vector<CollectionItem> &items);
// Removes the items' entries and deletes their cached PDFs.
bool RemoveObjAndWriteCollections(const std::vector<CollectionItem> &items);

// The cached PDF of the XPS file with its records, when the items hold it with both, the XPS file is still
// the one it was converted from and the PDF has the recorded size; an empty path otherwise (a PDF recorded
// without the records, or of a file replaced or changed since, is converted again).
CachedPDF CachedPDFOf(const std::vector<CollectionItem> &items, const std::filesystem::path &xpsPath);

// True when `pdf` is a file directly in the cache folder "Folivo-Files".
bool IsCachedPDF(const std::filesystem::path &pdf);
// Deletes `pdf`, a PDF replaced in its item, when it is a cached PDF that no item holds.
void RemoveCachedPDFUnlessHeld(const std::vector<CollectionItem> &items, const std::filesystem::path &pdf);
