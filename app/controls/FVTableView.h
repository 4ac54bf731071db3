// A table view without grid lines over its own background colour.
#pragma once

#include <QTableView>

class FVTableView : public QTableView {
    Q_OBJECT

public:
    explicit FVTableView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return palette().color(QPalette::Base); }
    void setBackgroundColor(const QColor &colour);
};
