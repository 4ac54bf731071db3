// The orders of Collections: date added (later first), title (A before Z, case-insensitive), the XPS
// files' creation dates (older first) and sizes (smaller first); descending reverses each.
#pragma once

#include "library/CollectionItem.h"

#include <vector>

enum CollectionsSortType : int {
    kSortNone = -1,
    kSortDateAdded = 0,
    kSortTitle = 1,
    kSortCreationDate = 2,
    kSortSize = 3,
};

// A stable sort. Items whose value is missing (no date, a file that cannot be read) keep their order
// after the others.
void SortCollectionItems(std::vector<CollectionItem> &items, int type, bool descending);
