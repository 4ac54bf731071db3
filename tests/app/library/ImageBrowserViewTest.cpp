// The browser cells and the Collections browser on plain models: frame geometry, what the cells paint,
// and the delete badge's clicks.

#include "library/ImageBrowserView.h"
#include "AppFixtures.h"
#include "controls/FVImageBrowserViewCell.h"
#include "controls/ImageBrowserCellGeometry.h"
#include "library/ImageBrowserCell.h"

#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// A single-colour page image, 200 wide and 260 tall, so the tests can find where a cell drew it by
// counting pixels of that colour.
QImage Swatch(QColor color) {
    QImage image(200, 260, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Row n gets the title "Item n", the red swatch as its decoration and "n+1 Pages" under
// kImageSubtitleRole, so row 0 reads "1 Pages". Each test declares the model before its view, so
// the view is destroyed first and never outlives its model.
std::unique_ptr<QStandardItemModel> Model(int count) {
    auto model = std::make_unique<QStandardItemModel>();
    for (int row = 0; row < count; ++row) {
        auto *item = new QStandardItem(QStringLiteral("Item %1").arg(row));
        item->setData(Swatch(QColor(200, 30, 30)), Qt::DecorationRole);
        item->setData(QStringLiteral("%1 Pages").arg(row + 1), kImageSubtitleRole);
        model->appendRow(item);
    }
    return model;
}

// Each channel may be up to 5 away from 248, 212, 80, so blended edge pixels of the highlight
// still count.
bool IsSelectionColour(QColor c) {
    return std::abs(c.red() - 248) < 6 && std::abs(c.green() - 212) < 6 && std::abs(c.blue() - 80) < 6;
}

// Loose bounds around the swatch's 200, 30, 30, so pixels softened by scaling still count as the
// image.
bool IsRed(QColor c) {
    return c.red() > 180 && c.green() < 60 && c.blue() < 60;
}

} // namespace

class ImageBrowserViewTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fit title room = 52 × zoom held between 40 and 52, and selection growth = 10 × zoom
    // held between 4 and 10. At 0.9 that gives 46.8 and 9; at 0.2 the growth of 2 is raised to 4;
    // at 2 both stop at their upper bound.
    void framesFollowTheZoomValue_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("titleRoom");
        QTest::addColumn<double>("selectionGrowth");
        QTest::newRow("0.2") << 0.2 << 40.0 << 4.0;
        QTest::newRow("0.5") << 0.5 << 40.0 << 5.0;
        QTest::newRow("0.9") << 0.9 << 46.8 << 9.0;
        QTest::newRow("1") << 1.0 << 52.0 << 10.0;
        QTest::newRow("2") << 2.0 << 52.0 << 10.0;
    }
    void framesFollowTheZoomValue() {
        QFETCH(double, zoom);
        QFETCH(double, titleRoom);
        QFETCH(double, selectionGrowth);
        // A 256-point cell at (30, 50): at zoom 0.9 the image is 256 − 46.8 = 209.2 high and
        // starts at the cell's top, while the subtitle ends on the cell's bottom.
        const QRectF cell(30, 50, 256, 256);
        const ImageBrowserCellFrames frames = CellFrames(cell, zoom);
        QCOMPARE(frames.image.height(), 256 - titleRoom);
        QCOMPARE(frames.image.top(), 50.0);
        QCOMPARE(frames.selection.left(), frames.image.left() - selectionGrowth);
        QCOMPARE(frames.selection.bottom(), frames.image.bottom() + selectionGrowth);
        QVERIFY(frames.title.top() >= frames.image.bottom());
        QCOMPARE(frames.subtitle.bottom(), cell.bottom());
        // At every zoom the badge is 40 by 40 and covers the selection frame's top-left corner.
        const QRectF badge = DeleteBadgeRect(frames.selection);
        QCOMPARE(badge.size(), QSizeF(40, 40));
        QVERIFY(badge.contains(frames.selection.topLeft()));
    }

    // At x = 4 the image moves right to x = 10, and the title starts at 4 + 10 + 4 = 18. A cell at
    // x = 40 already has its margin, so its image and title both stay at 40.
    void cellsNearTheLeftEdgeKeepTenPointsOfMargin() {
        const ImageBrowserCellFrames frames = CellFrames(QRectF(4, 0, 200, 200), 0.4);
        QCOMPARE(frames.image.left(), 10.0);
        QCOMPARE(frames.title.left(), 4 + 10 + 4.0);
        const ImageBrowserCellFrames inside = CellFrames(QRectF(40, 0, 200, 200), 0.4);
        QCOMPARE(inside.image.left(), 40.0);
        QCOMPARE(inside.title.left(), 40.0);
    }

    // The thumbnail delegate alone, in a plain QListView: row 0 is selected, yet nothing in the
    // selection colour may be painted.
    void thumbnailCellDrawsTheImageWithoutHighlightOrBadge() {
        auto model = Model(3);
        QListView view;
        // Parented to the view so it is destroyed with it, since setItemDelegate does not take
        // ownership.
        auto *cell = new FVImageBrowserViewCell(&view);
        cell->setZoomValue(0.4);
        view.setItemDelegate(cell);
        view.setViewMode(QListView::IconMode);
        view.setSpacing(20);
        view.setModel(model.get());
        view.resize(800, 400);
        view.show();
        view.selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
        const QRect rect = view.visualRect(model->index(0, 0));
        // At zoom 0.4 the delegate asks for 205 by 205 per cell.
        QCOMPARE(rect.size(), QSize(205, 205));
        const QImage shot = view.viewport()->grab().toImage();
        const ImageBrowserCellFrames frames = CellFrames(rect, 0.4);
        // More than 10,000 red pixels means the swatch was drawn into the image frame.
        QVERIFY(CountPixels(shot, frames.image.toRect(), IsRed) > 100 * 100);
        // The area is widened 30 up and to the left so that it also covers where a badge would sit
        // on the frame's corner.
        QCOMPARE(CountPixels(shot, frames.selection.toRect().adjusted(-30, -30, 0, 0), IsSelectionColour), 0);
    }

    void collectionsCellHighlightsTheSelectionAndShowsTheBadge() {
        auto model = Model(3);
        ImageBrowserView view;
        view.setZoomValue(0.4);
        view.setModel(model.get());
        view.resize(900, 400);
        view.show();
        const QRect second = view.visualRect(model->index(1, 0));
        const ImageBrowserCellFrames frames = CellFrames(second, 0.4);
        QImage shot = view.viewport()->grab().toImage();
        // With nothing selected, row 1's frame shows no highlight.
        QCOMPARE(CountPixels(shot, frames.selection.toRect(), IsSelectionColour), 0);

        view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        shot = view.viewport()->grab().toImage();
        // The highlight rims the image; the badge is dark with a white cross.
        QVERIFY(CountPixels(shot, frames.selection.toRect(), IsSelectionColour) > 200);
        const QRect badge = view.BadgeRect(1).toRect();
        QVERIFY(!badge.isEmpty());
        // Dark pixels, with red and green under 80, form the badge's disc.
        QVERIFY(CountPixels(shot, badge, [](QColor c) { return c.red() < 80 && c.green() < 80; }) > 200);
        // Near-white pixels, with red and blue over 240, form its cross.
        QVERIFY(CountPixels(shot, badge, [](QColor c) { return c.red() > 240 && c.blue() > 240; }) > 20);
        // Only selected rows have a badge; row 0 is not selected, so its rect is empty.
        QVERIFY(view.BadgeRect(0).isEmpty());
    }

    void badgeRemovesOnlyWhenPressedAndReleasedOnIt() {
        auto model = Model(4);
        ImageBrowserView view;
        view.setZoomValue(0.4);
        view.setModel(model.get());
        view.resize(1200, 600);
        view.show();
        QSignalSpy removed(&view, &ImageBrowserView::removeButtonClicked);
        view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
        // The badge of row 2, one of the two selected rows.
        const QPoint onBadge = view.BadgeRect(2).center().toPoint();
        const QPoint elsewhere = view.visualRect(model->index(3, 0)).center();

        // A press on the badge records the row it hit and leaves both selected rows as they are.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, onBadge);
        QCOMPARE(view.lastMouseDownOnCellIndex(), int64_t(2));
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), 2);
        // A release over row 3 instead removes nothing and clears the recorded row to −1.
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, elsewhere);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(view.lastMouseDownOnCellIndex(), int64_t(-1));

        // Re-select after the release elsewhere changed the selection.
        view.selectionModel()->clearSelection();
        view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
        // A press that starts off the badge, even with Ctrl held, does not count when the release
        // lands on the badge.
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          view.visualRect(model->index(0, 0)).center());
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, onBadge);
        QCOMPARE(removed.count(), 0);

        view.selectionModel()->clearSelection();
        view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
        // Press and release both on the badge: the signal fires once and the selection shrinks to
        // the badge's own row.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onBadge);
        QCOMPARE(removed.count(), 1);
        const QModelIndexList selected = view.selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 2);
    }

    void deleteKeyAsksToRemoveTheSelectedRows() {
        auto model = Model(3);
        ImageBrowserView view;
        view.setModel(model.get());
        view.show();
        QSignalSpy removed(&view, &ImageBrowserView::removeItemsAtIndexes);
        // Selected in the order 2 then 0, the rows arrive in ascending order, {0, 2}.
        view.selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
        view.selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().first().value<QList<int>>(), (QList<int>{0, 2}));
    }
};

QTEST_MAIN(ImageBrowserViewTest)
#include "ImageBrowserViewTest.moc"
