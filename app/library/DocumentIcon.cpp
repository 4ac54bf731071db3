/*
 * Draws the generic document icons at 240x300 on a transparent background. Each is a grey-outlined
 * page whose top-right corner is cut and shaded as a fold, with a coloured band holding the kind's
 * name in bold white.
 */
#include "library/DocumentIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QImage DrawIcon(const QString &label, QColor band) {
    QImage image(240, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    page.moveTo(20, 10);
    page.lineTo(170, 10);
    page.lineTo(220, 60);
    page.lineTo(220, 290);
    page.lineTo(20, 290);
    page.closeSubpath();
    painter.setPen(QPen(QColor(150, 150, 150), 3));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPath(page);
    painter.setBrush(QColor(220, 220, 220));
    painter.drawPolygon(QPolygonF({QPointF(170, 10), QPointF(170, 60), QPointF(220, 60)}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(band);
    painter.drawRect(QRectF(20, 170, 200, 70));
    QFont font;
    font.setPixelSize(48);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(20, 170, 200, 70), Qt::AlignCenter, label);
    return image;
}

} // namespace

QImage DocumentIcon(bool openXPS) {
    // Function-local statics are drawn on the first call only, and their initialisation is
    // thread-safe. Callers get implicitly shared copies, so scaling a copy leaves these images as
    // they are.
    static const QImage xps = DrawIcon(QStringLiteral("XPS"), QColor(40, 110, 190));
    static const QImage oxps = DrawIcon(QStringLiteral("OXPS"), QColor(40, 150, 90));
    return openXPS ? oxps : xps;
}
