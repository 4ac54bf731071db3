/*
 * Sets the tree view's base colour at construction to a light grey, 0.915 in each channel.
 */
#include "controls/FVOutlineView.h"

FVOutlineView::FVOutlineView(QWidget *parent) : QTreeView(parent) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor::fromRgbF(0.915f, 0.915f, 0.915f));
    setPalette(colours);
}
