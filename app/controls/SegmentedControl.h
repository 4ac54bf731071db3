// A row of joined buttons, one per segment, each showing and running the action it is given: the segment
// takes the action's image, title, enabled and checked state.
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QToolButton;

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QList<QAction *> &segments, QWidget *parent = nullptr);

    int segmentCount() const { return int(m_Buttons.size()); }
    QToolButton *segmentButton(int segment) const { return m_Buttons.value(segment); }
    QAction *segmentAction(int segment) const;
    bool isEnabledForSegment(int segment) const;

private:
    QList<QToolButton *> m_Buttons;
};
