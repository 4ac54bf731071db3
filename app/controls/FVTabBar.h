// A horizontal bar of square icon buttons over a grey gradient, exactly one of them selected; the document
// window switches its sidebar panes with it.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The modifier flags of a key equivalent; Command stands for Ctrl here, as Control for the Meta key.
enum FVKeyEquivalentModifier : quint64 {
    kShiftKeyMask = quint64(1) << 17,
    kControlKeyMask = quint64(1) << 18,
    kAlternateKeyMask = quint64(1) << 19,
    kCommandKeyMask = quint64(1) << 20,
};

// The button of an item: acts as the mouse goes down, or as its key equivalent is typed; never toggles
// itself, draws the selected look.
class FVTabBarButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit FVTabBarButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(32, 24); }

    // A key (its character, e.g. "2") and the modifier flags it is typed with; together they make the
    // button's shortcut. An empty key makes none.
    QString keyEquivalent() const { return m_KeyEquivalent; }
    void setKeyEquivalent(const QString &key);
    quint64 keyEquivalentModifierMask() const { return m_KeyEquivalentModifiers; }
    void setKeyEquivalentModifierMask(quint64 mask);

signals:
    void pressedDown();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // The key equivalent acts as a press.
    bool event(QEvent *event) override;
    // Keeps the state: only the bar changes it.
    void nextCheckState() override {}

private:
    void UpdateShortcut();

    QString m_KeyEquivalent;
    quint64 m_KeyEquivalentModifiers = 0;
};

// One item of the bar: a model object that forwards icon, tag, tool tip, key equivalent and its modifier
// mask, and state to its button; `enabled` is kept in the item only.
class FVTabBarItem : public QObject {
    Q_OBJECT

public:
    FVTabBarItem(const QIcon &icon, quint64 tag, QObject *parent = nullptr);
    // Deletes its button.
    ~FVTabBarItem() override;
    static FVTabBarItem *tabBarItemWithIcon(const QIcon &icon, quint64 tag, QObject *parent = nullptr);

    FVTabBarButton *tabBarItemButton() const { return m_Button; }
    QIcon icon() const;
    void setIcon(const QIcon &icon);
    quint64 tag() const;
    void setTag(quint64 tag);
    QString toolTip() const;
    void setToolTip(const QString &toolTip);
    QString keyEquivalent() const;
    void setKeyEquivalent(const QString &key);
    quint64 keyEquivalentModifierMask() const;
    void setKeyEquivalentModifierMask(quint64 mask);
    qint64 state() const;
    void setState(qint64 state);
    bool enabled() const { return m_Enabled; }
    void setEnabled(bool enabled) { m_Enabled = enabled; }
    QString description() const;

private:
    QPointer<FVTabBarButton> m_Button;
    bool m_Enabled = true;
};

class FVTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonWidth = 32;
    static constexpr qsizetype kNotFound = -1;

    explicit FVTabBar(QWidget *parent = nullptr);
    ~FVTabBar() override;

    void setDefaultColors();
    void setTabBarItems(const QList<FVTabBarItem *> &items);
    const QList<FVTabBarItem *> &tabBarItems() const { return m_Items; }
    void removeAllTabBarItems();

    FVTabBarItem *selectedTabBarItem() const { return m_Selected; }
    void setSelectedTabBarItem(FVTabBarItem *item);
    qsizetype selectedIndex() const;
    void setSelectedIndex(qsizetype index);
    // The action of every button.
    void selectTabBarItem(QAbstractButton *sender);
    // Kept, never called by the bar.
    void handleTabBarItemSelection(std::function<void()> handler) { m_SelectionHandler = std::move(handler); }

    QColor gradientColorStart() const { return m_GradientStart; }
    void setGradientColorStart(const QColor &color);
    QColor gradientColorEnd() const { return m_GradientEnd; }
    void setGradientColorEnd(const QColor &color);
    QColor borderColor() const { return m_BorderColor; }
    void setBorderColor(const QColor &color);

    void layoutSubviews();
    QSize sizeHint() const override { return QSize(3 * kButtonWidth, 26); }

signals:
    // Phase 0 before the selection changes, 1 after.
    void tabViewSelectionHandler(int phase, FVTabBarItem *item, qsizetype index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<FVTabBarItem *> m_Items;
    FVTabBarItem *m_Selected = nullptr;
    std::function<void()> m_SelectionHandler;
    QColor m_GradientStart, m_GradientEnd, m_BorderColor;
};
