// The paper of a text print: the page size with the orientation applied, the margins and the text area
// between them, as a Qt page layout for QPdfWriter.
#pragma once

#include <QPageLayout>
#include <QSizeF>

#include <cstdint>

struct TextPaper {
    // Paper size in points as stored; orientation 1 (landscape) swaps width and height.
    double width = 0;
    double height = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    uint64_t orientation = 0;

    // The page size in points, turned for the orientation.
    QSizeF PageSize() const;
    // The page less the margins, in points; empty when the margins leave no room.
    QSizeF TextArea() const;
    // A portrait layout of PageSize() with the margins, in points; invalid when TextArea() is empty.
    QPageLayout PageLayout() const;
};
