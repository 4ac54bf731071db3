#include "library/CollectionsSort.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The value an item is sorted by, as a number (dates in milliseconds) or a folded title.
struct SortKey {
    std::optional<qint64> number;
    QString text;
    size_t position = 0;
};

// When the file was made, in milliseconds since 1970, or last changed where the file system does not
// keep the first; nothing when it cannot be read.
std::optional<qint64> CreationTime(const std::filesystem::path &file) {
    struct statx status {};
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &status) != 0)
        return std::nullopt;
    const statx_timestamp &time = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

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
    case kSortCreationDate:
        key.number = CreationTime(item.xpsPath);
        break;
    case kSortSize: {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(item.xpsPath, error);
        if (!error)
            key.number = qint64(size);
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
