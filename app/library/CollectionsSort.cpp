#include "library/CollectionsSort.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

// The value an item is sorted by, as a number (dates in milliseconds) or a folded title.
struct SortKey {
    std::optional<qint64> number;
    QString text;
    size_t position = 0;
};

SortKey KeyOf(const CollectionItem &item, int type) {
    SortKey key;
    switch (type) {
    case kSortDateAdded:
        if (item.date.isValid())
            key.number = -item.date.toMSecsSinceEpoch(); // the later date first
        break;
    case kSortTitle:
        key.text = item.imageTitle().toCaseFolded();
        key.number = 0;
        break;
    case kSortCreationDate: {
        const QFileInfo info(item.xpsPath);
        QDateTime created = info.birthTime();
        if (!created.isValid())
            created = info.lastModified();
        if (info.exists() && created.isValid())
            key.number = created.toMSecsSinceEpoch();
        break;
    }
    case kSortSize: {
        const QFileInfo info(item.xpsPath);
        if (info.exists())
            key.number = info.size();
        break;
    }
    default:
        break;
    }
    return key;
}

} // namespace

void SortCollectionItems(std::vector<CollectionItem> &items, int type, bool descending) {
    if (type < kSortDateAdded || type > kSortSize)
        return;
    std::vector<SortKey> keys;
    keys.reserve(items.size());
    for (size_t index = 0; index < items.size(); ++index) {
        keys.push_back(KeyOf(items[index], type));
        keys.back().position = index;
    }
    std::stable_sort(keys.begin(), keys.end(), [descending](const SortKey &a, const SortKey &b) {
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        if (!a.number)
            return false;
        const int order = a.text != b.text ? a.text.localeAwareCompare(b.text)
                                           : (*a.number < *b.number ? -1 : (*a.number > *b.number ? 1 : 0));
        return descending ? order > 0 : order < 0;
    });
    std::vector<CollectionItem> sorted;
    sorted.reserve(items.size());
    for (const SortKey &key : keys)
        sorted.push_back(std::move(items[key.position]));
    items = std::move(sorted);
}
