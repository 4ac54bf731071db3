// A tree view without grid lines over a light grey background.
#pragma once

#include <QTreeView>

class FVOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit FVOutlineView(QWidget *parent = nullptr);
};
