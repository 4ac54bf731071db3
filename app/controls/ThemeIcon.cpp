#include "controls/ThemeIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace {

// Every drawing works on a 16 x 16 grid, scaled to the pixmap.
using Drawing = std::function<void(QPainter &)>;

QPolygonF Triangle(bool left, double x) {
    return left ? QPolygonF({QPointF(x + 6, 3), QPointF(x, 8), QPointF(x + 6, 13)})
                : QPolygonF({QPointF(x, 3), QPointF(x + 6, 8), QPointF(x, 13)});
}

void Fill(QPainter &painter, const QPolygonF &shape) {
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(shape);
}

void Page(QPainter &painter, const QRectF &rect) {
    painter.setBrush(Qt::white);
    painter.drawRect(rect);
    painter.setBrush(Qt::NoBrush);
}

void Magnifier(QPainter &painter) {
    painter.drawEllipse(QRectF(2, 2, 9, 9));
    QPen thick = painter.pen();
    thick.setWidthF(2.2);
    painter.save();
    painter.setPen(thick);
    painter.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    painter.restore();
}

void Arrow(QPainter &painter, bool left) {
    QPainterPath path;
    if (left) {
        path.moveTo(14, 8);
        path.lineTo(4, 8);
    } else {
        path.moveTo(2, 8);
        path.lineTo(12, 8);
    }
    QPen thick = painter.pen();
    thick.setWidthF(2);
    painter.save();
    painter.setPen(thick);
    painter.drawPath(path);
    painter.restore();
    Fill(painter, left ? QPolygonF({QPointF(7, 3.5), QPointF(1.5, 8), QPointF(7, 12.5)})
                       : QPolygonF({QPointF(9, 3.5), QPointF(14.5, 8), QPointF(9, 12.5)}));
}

const std::map<QString, Drawing> &Drawings() {
    static const std::map<QString, Drawing> drawings = {
        {QStringLiteral("go-first"),
         [](QPainter &p) {
             Fill(p, Triangle(true, 6));
             p.drawLine(QPointF(4, 3), QPointF(4, 13));
         }},
        {QStringLiteral("go-previous"), [](QPainter &p) { Fill(p, Triangle(true, 5)); }},
        {QStringLiteral("go-next"), [](QPainter &p) { Fill(p, Triangle(false, 5)); }},
        {QStringLiteral("go-last"),
         [](QPainter &p) {
             Fill(p, Triangle(false, 4));
             p.drawLine(QPointF(12, 3), QPointF(12, 13));
         }},
        {QStringLiteral("go-jump"),
         [](QPainter &p) {
             Page(p, QRectF(3, 1.5, 10, 13));
             Fill(p, Triangle(false, 6));
         }},
        {QStringLiteral("go-previous-view"), [](QPainter &p) { Arrow(p, true); }},
        {QStringLiteral("go-next-view"), [](QPainter &p) { Arrow(p, false); }},
        {QStringLiteral("zoom-out"),
         [](QPainter &p) {
             Magnifier(p);
             p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
         }},
        {QStringLiteral("zoom-in"),
         [](QPainter &p) {
             Magnifier(p);
             p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
             p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
         }},
        {QStringLiteral("zoom-fit-best"),
         [](QPainter &p) {
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             Fill(p, QPolygonF({QPointF(4, 4), QPointF(8, 4), QPointF(4, 8)}));
             Fill(p, QPolygonF({QPointF(12, 12), QPointF(8, 12), QPointF(12, 8)}));
         }},
        {QStringLiteral("zoom-original"),
         [](QPainter &p) {
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             p.drawLine(QPointF(5.5, 5), QPointF(5.5, 12));
             p.drawLine(QPointF(10.5, 5), QPointF(10.5, 12));
             p.drawPoint(QPointF(8, 7));
             p.drawPoint(QPointF(8, 10));
         }},
        {QStringLiteral("view-pages-single"), [](QPainter &p) { Page(p, QRectF(4, 1.5, 8, 13)); }},
        {QStringLiteral("view-pages-continuous"),
         [](QPainter &p) {
             Page(p, QRectF(4, -2, 8, 8));
             Page(p, QRectF(4, 8, 8, 8));
         }},
        {QStringLiteral("view-pages-facing"),
         [](QPainter &p) {
             Page(p, QRectF(1, 3, 6.5, 10));
             Page(p, QRectF(8.5, 3, 6.5, 10));
         }},
        {QStringLiteral("view-pages-facing-continuous"),
         [](QPainter &p) {
             for (double y : {-2.0, 8.0}) {
                 Page(p, QRectF(1, y, 6.5, 8));
                 Page(p, QRectF(8.5, y, 6.5, 8));
             }
         }},
        {QStringLiteral("document-properties"),
         [](QPainter &p) {
             p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
             p.drawLine(QPointF(8, 7), QPointF(8, 12));
             p.drawPoint(QPointF(8, 4.5));
         }},
        {QStringLiteral("sidebar-show"),
         [](QPainter &p) {
             p.drawRect(QRectF(1.5, 2.5, 13, 11));
             p.setBrush(p.pen().color());
             p.drawRect(QRectF(1.5, 2.5, 4, 11));
         }},
        {QStringLiteral("document-print"),
         [](QPainter &p) {
             Page(p, QRectF(4.5, 1.5, 7, 5));
             p.setBrush(p.pen().color());
             p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
             Page(p, QRectF(4.5, 10.5, 7, 4));
         }},
        {QStringLiteral("view-list-tree"),
         [](QPainter &p) {
             for (double y : {3.5, 8.0, 12.5}) {
                 const double indent = y == 8.0 ? 4 : 1;
                 p.drawRect(QRectF(indent, y - 1, 2, 2));
                 p.drawLine(QPointF(indent + 4, y), QPointF(15, y));
             }
         }},
        {QStringLiteral("view-grid"),
         [](QPainter &p) {
             for (double x : {1.5, 9.0})
                 for (double y : {1.5, 9.0})
                     Page(p, QRectF(x, y, 5.5, 5.5));
         }},
        {QStringLiteral("edit-find"), [](QPainter &p) { Magnifier(p); }},
    };
    return drawings;
}

QPixmap Draw(const Drawing &drawing, int size, const QColor &ink) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    QPen pen(ink);
    pen.setWidthF(1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawing(painter);
    return pixmap;
}

} // namespace

QIcon FallbackIcon(const QString &name) {
    const auto found = Drawings().find(name);
    if (found == Drawings().end())
        return {};
    QIcon icon;
    // Disabled drawings are faint, as desktop icon themes draw them; the style's own greying of a dark
    // drawing leaves it nearly as dark.
    for (int size : {16, 22, 24, 32, 48}) {
        icon.addPixmap(Draw(found->second, size, QColor(0x3c, 0x3c, 0x3c)), QIcon::Normal);
        icon.addPixmap(Draw(found->second, size, QColor(0x3c, 0x3c, 0x3c, 0x50)), QIcon::Disabled);
    }
    return icon;
}

QIcon ThemeIcon(const QString &name) {
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return FallbackIcon(name);
}
