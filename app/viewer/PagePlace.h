// A place in a document that a destination leads to: its page and, where the destination sets them, the
// point of the page to bring to the top left of the view.
#pragma once

#include <QMetaType>

#include <optional>

struct PagePlace {
    int page = -1; // 0-based; -1 for none
    // In fractions of the page's width and height from its top left; none keeps the view's place that way.
    std::optional<double> left, top;
    bool operator==(const PagePlace &) const = default;
};
Q_DECLARE_METATYPE(PagePlace)
