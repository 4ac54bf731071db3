// A toolbar item that shows a control and takes its enabled state from the object the control's action
// goes to, and what that object implements to decide it.
#pragma once

#include <QPointer>
#include <QWidgetAction>

class FVValidatedViewToolbarItem;

// Implemented by targets of toolbar controls that decide whether an item is enabled.
class ToolbarItemValidation {
public:
    virtual bool validateToolbarItem(const FVValidatedViewToolbarItem &item) = 0;

protected:
    ~ToolbarItemValidation() = default;
};

class FVValidatedViewToolbarItem : public QWidgetAction {
    Q_OBJECT

public:
    // Shows `control`, whose action goes to `target`; the item owns the control.
    FVValidatedViewToolbarItem(const QString &identifier, QWidget *control, QObject *target, QObject *parent);

    QString itemIdentifier() const { return objectName(); }
    QWidget *view() const { return defaultWidget(); }
    QObject *target() const { return m_Target; }

    // Item and control take the target's answer (enabled when the target does not validate items); an item
    // without a target keeps its state.
    void validate();

private:
    QPointer<QObject> m_Target;
};
