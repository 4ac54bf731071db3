#include "controls/SegmentedControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QList<QAction *> &segments, QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (QAction *action : segments) {
        auto *button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        layout->addWidget(button);
        m_Buttons.push_back(button);
    }
}

QAction *SegmentedControl::segmentAction(int segment) const {
    QToolButton *button = segmentButton(segment);
    return button ? button->defaultAction() : nullptr;
}

bool SegmentedControl::isEnabledForSegment(int segment) const {
    QAction *action = segmentAction(segment);
    return isEnabled() && action && action->isEnabled();
}
