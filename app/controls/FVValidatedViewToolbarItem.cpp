#include "controls/FVValidatedViewToolbarItem.h"

#include <QWidget>

FVValidatedViewToolbarItem::FVValidatedViewToolbarItem(const QString &identifier, QWidget *control,
                                                       QObject *target, QObject *parent)
    : QWidgetAction(parent), m_Target(target) {
    setObjectName(identifier);
    setDefaultWidget(control);
}

void FVValidatedViewToolbarItem::validate() {
    QWidget *control = view();
    if (!control || !m_Target)
        return;
    auto *validation = dynamic_cast<ToolbarItemValidation *>(m_Target.data());
    const bool enabled = !validation || validation->validateToolbarItem(*this);
    setEnabled(enabled);
    control->setEnabled(enabled);
}
