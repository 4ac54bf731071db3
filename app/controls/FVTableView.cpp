/*
 * Turns off grid drawing and lets callers set the view's background through the palette's base
 * colour.
 */
#include "controls/FVTableView.h"

FVTableView::FVTableView(QWidget *parent) : QTableView(parent) {
    setShowGrid(false);
}

void FVTableView::setBackgroundColor(const QColor &colour) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colour);
    setPalette(colours);
}
