// A toolbar whose control items are enabled by the objects their controls act on, checked together when
// the toolbar is shown and whenever its owner asks.
#pragma once

#include <QToolBar>

class FVValidatedViewToolbarItem;

class FVValidatedViewToolbar : public QToolBar {
    Q_OBJECT

public:
    explicit FVValidatedViewToolbar(const QString &title, QWidget *parent = nullptr);

    // Adds an item that shows `control`, whose action goes to `target`.
    FVValidatedViewToolbarItem *addControl(const QString &identifier, QWidget *control, QObject *target);
    // Validates every visible item whose control is in a window; other items keep their state.
    void validateVisibleItems();
    // Text only: each control item gives way to its menu form, and buttons show their titles.
    void setTextOnly(bool on);
    bool isTextOnly() const { return m_TextOnly; }

signals:
    // The user chose Text Only, or no longer, from the toolbar's menu.
    void textOnlyChosen(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_TextOnly = false;
};
