/*
 * Checks how TextPaper turns a page size, four margins and an orientation, all in points, into a
 * page size, a text area and a QPageLayout. Orientation 1 swaps the page's sides. A zero page, a
 * negative margin or margins that leave no positive area give an invalid layout.
 */
#include "TextPageLayout.h"

#include <QRectF>

#include <gtest/gtest.h>

TEST(TextPageLayout, LetterWithInchMarginsGivesTheAreaOfEachOrientation) {
    TextPaper paper{612, 792, 72, 72, 72, 72, 0};
    EXPECT_EQ(paper.PageSize(), QSizeF(612, 792));
    EXPECT_EQ(paper.TextArea(), QSizeF(468, 648));
    paper.orientation = 1;
    EXPECT_EQ(paper.PageSize(), QSizeF(792, 612));
    EXPECT_EQ(paper.TextArea(), QSizeF(648, 468));
    const QPageLayout layout = paper.PageLayout();
    ASSERT_TRUE(layout.isValid());
    EXPECT_EQ(layout.fullRect(QPageLayout::Point), QRectF(0, 0, 792, 612));
    EXPECT_EQ(layout.paintRect(QPageLayout::Point), QRectF(72, 72, 648, 468));
}

TEST(TextPageLayout, MarginsThatLeaveNoRoomGiveNoLayout) {
    // 100 + 100 points of side margin use the whole 200-point width, so an area of exactly zero
    // already counts as no room; in the next case 150 + 60 overruns the height.
    EXPECT_FALSE((TextPaper{200, 200, 100, 100, 10, 10, 0}.PageLayout().isValid()));
    EXPECT_FALSE((TextPaper{200, 200, 10, 10, 150, 60, 0}.PageLayout().isValid()));
    EXPECT_FALSE((TextPaper{0, 0, 0, 0, 0, 0, 0}.PageLayout().isValid()));
    EXPECT_FALSE((TextPaper{200, 200, -5, 0, 0, 0, 0}.PageLayout().isValid()));
}
