/*
 * Implements a row of fixed-width icon buttons, centred in a fixed-height bar, that act as a radio
 * group. FVTabBarItem owns its button and forwards its properties to it. FVTabBar takes the items'
 * buttons as children, lays them out and routes each button's pressedDown to selectTabBarItem.
 * That method emits the before and after phases around setSelectedTabBarItem. Only the bar sets
 * the checked state, so buttons neither toggle themselves nor click on release.
 */
#include "controls/FVTabBar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

FVTabBarButton::FVTabBarButton(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(16, 16));
}

void FVTabBarButton::mousePressEvent(QMouseEvent *event) {
    // Acting on the press and accepting it keeps QAbstractButton from arming a click; other mouse
    // buttons take the normal path.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        emit pressedDown();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void FVTabBarButton::mouseReleaseEvent(QMouseEvent *event) {
    // Swallowed so no clicked or toggled signal follows a press.
    event->accept();
}

bool FVTabBarButton::event(QEvent *event) {
    // Shortcut events are consumed even while disabled, so a disabled button's key equivalent
    // never falls through to the default handling.
    if (event->type() == QEvent::Shortcut) {
        if (isEnabled())
            emit pressedDown();
        return true;
    }
    return QAbstractButton::event(event);
}

void FVTabBarButton::setKeyEquivalent(const QString &key) {
    m_KeyEquivalent = key;
    UpdateShortcut();
}

void FVTabBarButton::setKeyEquivalentModifierMask(quint64 mask) {
    m_KeyEquivalentModifiers = mask;
    UpdateShortcut();
}

void FVTabBarButton::UpdateShortcut() {
    // Only the first character counts, so the key "12" makes a shortcut on 1.
    const QKeySequence key(m_KeyEquivalent.left(1));
    if (key.isEmpty()) {
        setShortcut(QKeySequence());
        return;
    }
    Qt::KeyboardModifiers modifiers;
    // Each flag maps to a Qt modifier, Command to Ctrl and Control to Meta. For example,
    // kCommandKeyMask | kShiftKeyMask with "2" yields Ctrl+Shift+2.
    const std::pair<quint64, Qt::KeyboardModifier> kModifiers[] = {{kShiftKeyMask, Qt::ShiftModifier},
                                                                   {kControlKeyMask, Qt::MetaModifier},
                                                                   {kAlternateKeyMask, Qt::AltModifier},
                                                                   {kCommandKeyMask, Qt::ControlModifier}};
    for (const auto &[flag, modifier] : kModifiers)
        if (m_KeyEquivalentModifiers & flag)
            modifiers |= modifier;
    setShortcut(QKeySequence(QKeyCombination(modifiers, key[0].key())));
}

void FVTabBarButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF frame = rect();
    if (isChecked()) {
        // Grey, opaque in the middle and clear at top and bottom, with a shadow along each side.
        QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
        const QColor grey = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
        QColor clear = grey;
        clear.setAlphaF(0);
        fill.setColorAt(0, clear);
        fill.setColorAt(0.5, grey);
        fill.setColorAt(1, clear);
        painter.fillRect(frame, fill);
        // Three-pixel shadows fade inward from each side edge, darkest at the edge.
        for (int side = 0; side < 2; ++side) {
            const double x = side == 0 ? frame.left() : frame.right();
            QLinearGradient shadow(QPointF(x, 0), QPointF(side == 0 ? x + 3 : x - 3, 0));
            shadow.setColorAt(0, QColor(0x55, 0x55, 0x55, 160));
            shadow.setColorAt(1, QColor(0x55, 0x55, 0x55, 0));
            painter.fillRect(QRectF(side == 0 ? x : x - 3, frame.top(), 3, frame.height()), shadow);
        }
    }
    const QSize size = iconSize();
    // Centred, then shifted one pixel right and down. A 16-pixel icon in a 32 by 26 button has its
    // origin at (9, 6).
    const QRect target(QPoint(int(frame.center().x()) - size.width() / 2 + 1,
                              int(frame.center().y()) - size.height() / 2 + 1),
                       size);
    icon().paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

FVTabBarItem::FVTabBarItem(const QIcon &icon, quint64 tag, QObject *parent)
    : QObject(parent), m_Button(new FVTabBarButton) {
    m_Button->setIcon(icon);
    m_Button->setEnabled(true);
    setTag(tag);
}

FVTabBarItem::~FVTabBarItem() {
    // The QPointer is null if the button was already deleted elsewhere, and deleting null does
    // nothing.
    delete m_Button.data();
}

FVTabBarItem *FVTabBarItem::tabBarItemWithIcon(const QIcon &icon, quint64 tag, QObject *parent) {
    return new FVTabBarItem(icon, tag, parent);
}

QIcon FVTabBarItem::icon() const {
    // Each accessor checks the QPointer and returns an empty value once the button is gone.
    return m_Button ? m_Button->icon() : QIcon();
}

void FVTabBarItem::setIcon(const QIcon &icon) {
    if (m_Button)
        m_Button->setIcon(icon);
}

quint64 FVTabBarItem::tag() const {
    // The tag is a dynamic property on the button, so it reads 0 if it was never set or the button
    // is gone.
    return m_Button ? m_Button->property("tag").toULongLong() : 0;
}

void FVTabBarItem::setTag(quint64 tag) {
    if (m_Button)
        m_Button->setProperty("tag", tag);
}

QString FVTabBarItem::toolTip() const {
    return m_Button ? m_Button->toolTip() : QString();
}

void FVTabBarItem::setToolTip(const QString &toolTip) {
    if (m_Button)
        m_Button->setToolTip(toolTip);
}

QString FVTabBarItem::keyEquivalent() const {
    return m_Button ? m_Button->keyEquivalent() : QString();
}

void FVTabBarItem::setKeyEquivalent(const QString &key) {
    if (m_Button)
        m_Button->setKeyEquivalent(key);
}

quint64 FVTabBarItem::keyEquivalentModifierMask() const {
    return m_Button ? m_Button->keyEquivalentModifierMask() : 0;
}

void FVTabBarItem::setKeyEquivalentModifierMask(quint64 mask) {
    if (m_Button)
        m_Button->setKeyEquivalentModifierMask(mask);
}

qint64 FVTabBarItem::state() const {
    return m_Button && m_Button->isChecked() ? 1 : 0;
}

void FVTabBarItem::setState(qint64 state) {
    if (!m_Button)
        return;
    m_Button->setChecked(state != 0);
    // Repaints so the checked look shows at once.
    m_Button->update();
}

QString FVTabBarItem::description() const {
    return QStringLiteral("[FVTabBarItem] tag=%1 - title=%2")
        .arg(tag())
        .arg(m_Button ? m_Button->text() : QString());
}

FVTabBar::FVTabBar(QWidget *parent) : QWidget(parent) {
    setDefaultColors();
    // Fixed at 26 pixels high, the same height sizeHint gives.
    setFixedHeight(26);
}

FVTabBar::~FVTabBar() {
    removeAllTabBarItems();
}

void FVTabBar::setDefaultColors() {
    m_GradientStart = QColor::fromRgbF(0.851f, 0.851f, 0.851f);
    m_GradientEnd = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
    m_BorderColor = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    update();
}

void FVTabBar::setGradientColorStart(const QColor &color) {
    m_GradientStart = color;
    update();
}

void FVTabBar::setGradientColorEnd(const QColor &color) {
    m_GradientEnd = color;
    update();
}

void FVTabBar::setBorderColor(const QColor &color) {
    m_BorderColor = color;
    update();
}

void FVTabBar::removeAllTabBarItems() {
    // Detaches buttons without deleting them, since the items still own them. Disconnecting drops
    // the pressedDown connections made in setTabBarItems, so adopting a button again does not
    // connect it twice.
    for (FVTabBarItem *item : m_Items)
        if (FVTabBarButton *button = item->tabBarItemButton()) {
            button->disconnect(this);
            button->setParent(nullptr);
            button->hide();
        }
    m_Items.clear();
}

void FVTabBar::setTabBarItems(const QList<FVTabBarItem *> &items) {
    // An identical list leaves the bar as it is.
    if (items == m_Items)
        return;
    removeAllTabBarItems();
    m_Items = items;
    // The previous selection stays selected if it is in the new list. Otherwise the index is
    // kNotFound, and the first item is selected after layout.
    const qsizetype selected = m_Items.indexOf(m_Selected);
    for (qsizetype i = 0; i < m_Items.size(); ++i) {
        FVTabBarButton *button = m_Items[i]->tabBarItemButton();
        if (!button)
            continue;
        // Each button takes the bar's height; layoutSubviews below sets its position.
        button->setGeometry(0, 0, kButtonWidth, height());
        m_Items[i]->setState(i == selected ? 1 : 0);
        connect(button, &FVTabBarButton::pressedDown, this, [this, button] { selectTabBarItem(button); });
        button->setParent(this);
        button->show();
    }
    layoutSubviews();
    // An empty list leaves m_Selected on the old item, whose index then reads as kNotFound.
    if (selected == kNotFound && !m_Items.isEmpty())
        setSelectedTabBarItem(m_Items.front());
}

void FVTabBar::layoutSubviews() {
    // The group is centred. Four buttons in a bar 300 wide start at floor((300 - 128) / 2) = 86;
    // in a bar 100 wide they start at -14 and overflow both sides equally.
    const float groupWidth = float(m_Items.size()) * float(kButtonWidth);
    double x = double(std::floor((float(width()) - groupWidth) * 0.5f));
    for (FVTabBarItem *item : m_Items) {
        if (FVTabBarButton *button = item->tabBarItemButton())
            button->setGeometry(int(x), 0, kButtonWidth, height());
        // x advances even for an item without a button, leaving a gap in its place.
        x += kButtonWidth;
    }
}

void FVTabBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void FVTabBar::selectTabBarItem(QAbstractButton *sender) {
    // A sender not in the list is ignored, and no signal is emitted.
    for (qsizetype i = 0; i < m_Items.size(); ++i) {
        if (m_Items[i]->tabBarItemButton() != sender)
            continue;
        FVTabBarItem *item = m_Items[i];
        // Listeners see phase 0 while the old item is still selected, and phase 1 once the new one
        // is.
        emit tabViewSelectionHandler(0, item, i);
        setSelectedTabBarItem(item);
        emit tabViewSelectionHandler(1, item, i);
        return;
    }
}

void FVTabBar::setSelectedTabBarItem(FVTabBarItem *item) {
    const qsizetype index = m_Items.indexOf(item);
    // Items outside the list are ignored. Selecting the selected item again re-applies the states
    // without any signal.
    if (index == kNotFound)
        return;
    m_Selected = item;
    for (qsizetype i = 0; i < m_Items.size(); ++i)
        m_Items[i]->setState(i == index ? 1 : 0);
}

qsizetype FVTabBar::selectedIndex() const {
    return m_Items.indexOf(m_Selected);
}

void FVTabBar::setSelectedIndex(qsizetype index) {
    // Out-of-range indices and the current index do nothing.
    if (index == selectedIndex() || index < 0 || index >= m_Items.size())
        return;
    setSelectedTabBarItem(m_Items[index]);
}

void FVTabBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (m_GradientStart.isValid() && m_GradientEnd.isValid()) {
        QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
        gradient.setColorAt(0, m_GradientStart);
        gradient.setColorAt(1, m_GradientEnd);
        painter.fillRect(rect(), gradient);
    }
    if (m_BorderColor.isValid()) {
        // A cosmetic pen of width 0, placed half a pixel above the bottom edge, draws a crisp
        // one-pixel line along the bottom row.
        painter.setPen(QPen(m_BorderColor, 0));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}
