// The tab bar: centred buttons, one selected, the delegate told before and after a click or a key
// equivalent only.
#include "controls/FVTabBar.h"
#include "AppFixtures.h"

#include <QSignalSpy>
#include <QtTest>

// Each slot builds its own bar, so no slot depends on what another left behind; the data-driven
// slot runs once per row of its _data function.
class FVTabBarTest : public QObject {
    Q_OBJECT

private:
    // Builds count items with empty icons whose tags equal their positions, 0 to count-1, and
    // passes owner to each so the test never deletes them itself.
    static QList<FVTabBarItem *> Items(QObject *owner, int count) {
        QList<FVTabBarItem *> items;
        for (int i = 0; i < count; ++i)
            items.push_back(FVTabBarItem::tabBarItemWithIcon(QIcon(), quint64(i), owner));
        return items;
    }
    // Reads each item's state in bar order; the asserts expect 1 for the selected item and 0 for
    // every other.
    static QList<qint64> States(const FVTabBar &bar) {
        QList<qint64> states;
        for (FVTabBarItem *item : bar.tabBarItems())
            states.push_back(item->state());
        return states;
    }

private slots:
    // Three 32-pixel buttons span 96 pixels, so centring puts the first at (240 - 96) / 2 = 72 and
    // at (90 - 96) / 2 = -3 in a bar narrower than the row, which is not clamped to zero.
    void buttonsAreCentredAndTouch_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("first");
        QTest::newRow("240") << 240 << 72;
        QTest::newRow("90") << 90 << -3;
    }
    void buttonsAreCentredAndTouch() {
        QFETCH(int, width);
        QFETCH(int, first);
        FVTabBar bar;
        bar.resize(width, 26);
        bar.setTabBarItems(Items(&bar, 3));
        const QList<FVTabBarItem *> &items = bar.tabBarItems();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(items[i]->tabBarItemButton()->geometry(), QRect(first + 32 * i, 0, 32, 26));
        // QRect::right() is inclusive, hence the +1: with width 240 the row ends at 72 + 96 = 168.
        QCOMPARE(items[2]->tabBarItemButton()->geometry().right() + 1, first + 96);
    }

    void aNewArrayKeepsOrReplacesTheSelection() {
        FVTabBar bar;
        bar.resize(240, 26);
        const QList<FVTabBarItem *> first = Items(&bar, 3);
        bar.setTabBarItems(first);
        // Items given to a bar with no selection select index 0.
        QCOMPARE(bar.selectedIndex(), 0);
        QCOMPARE(States(bar), (QList<qint64>{1, 0, 0}));
        bar.setSelectedIndex(1);
        // The selected item at index 2 of a new array: only the third button is on.
        QList<FVTabBarItem *> second = Items(&bar, 2);
        // first[1] is the item selected just above, now at index 2 of the new list, so the
        // selection follows the item rather than keeping index 1.
        second.push_back(first[1]);
        bar.setTabBarItems(second);
        QCOMPARE(bar.selectedIndex(), 2);
        QCOMPARE(States(bar), (QList<qint64>{0, 0, 1}));
        // An array without it selects its first item.
        bar.setTabBarItems(Items(&bar, 3));
        QCOMPARE(bar.selectedIndex(), 0);
        QCOMPARE(States(bar), (QList<qint64>{1, 0, 0}));
    }

    void aClickTellsTheDelegateBeforeAndAfter() {
        FVTabBar bar;
        bar.resize(240, 26);
        bar.setTabBarItems(Items(&bar, 3));
        QSignalSpy spy(&bar, &FVTabBar::tabViewSelectionHandler);
        std::vector<qsizetype> selectedAtPhase;
        // Records the bar's selectedIndex at each emission: the before message still sees 0, the
        // after message sees 2.
        connect(&bar, &FVTabBar::tabViewSelectionHandler, &bar,
                [&](int, FVTabBarItem *, qsizetype) { selectedAtPhase.push_back(bar.selectedIndex()); });
        // A press alone selects, so the checks below run without a release.
        QTest::mousePress(bar.tabBarItems()[2]->tabBarItemButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 2);
        // The first argument is the phase: 0 for the message before the change, 1 for the one
        // after, which also carries the new index.
        QCOMPARE(spy[0][0].toInt(), 0);
        QCOMPARE(spy[1][0].toInt(), 1);
        QCOMPARE(spy[1][2].value<qsizetype>(), 2);
        QCOMPARE(selectedAtPhase, (std::vector<qsizetype>{0, 2}));
        QCOMPARE(States(bar), (QList<qint64>{0, 0, 1}));
        // The selected button again: both messages, and its state stays on.
        QTest::mouseClick(bar.tabBarItems()[2]->tabBarItemButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(States(bar), (QList<qint64>{0, 0, 1}));
        // Selections from code tell nobody; indexes out of range change nothing.
        bar.setSelectedIndex(0);
        bar.setSelectedIndex(3);
        bar.setSelectedIndex(-1);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(bar.selectedIndex(), 0);
    }

    void anItemForwardsToItsButtonButKeepsEnabled() {
        FVTabBar bar;
        FVTabBarItem *item = FVTabBarItem::tabBarItemWithIcon(QIcon(), 7, &bar);
        item->setToolTip("Show the Outline Navigation");
        QCOMPARE(item->tabBarItemButton()->toolTip(), QStringLiteral("Show the Outline Navigation"));
        QCOMPARE(item->tag(), quint64(7));
        // Disabling the item clears only the item's own flag; its button stays enabled.
        item->setEnabled(false);
        QVERIFY(!item->enabled());
        QVERIFY(item->tabBarItemButton()->isEnabled());
        // The description shows the tag and an empty title, since no title was set.
        QCOMPARE(item->description(), QStringLiteral("[FVTabBarItem] tag=7 - title="));
    }

    // The key equivalent and its modifier mask live in the button, as its shortcut: Command is Ctrl there,
    // Control the Meta key. Typed in the window, the key selects its item as a click does.
    void aKeyEquivalentIsTheButtonsShortcutAndSelectsItsItem() {
        // The bar lives in a real window so a key typed into that window can reach the button's
        // shortcut.
        QWidget window;
        auto *bar = new FVTabBar(&window);
        bar->resize(240, 26);
        bar->setTabBarItems(Items(bar, 3));
        FVTabBarItem *item = bar->tabBarItems()[2];
        // Defaults: no key, mask zero, and therefore no shortcut on the button.
        QCOMPARE(item->keyEquivalent(), QString());
        QCOMPARE(item->keyEquivalentModifierMask(), quint64(0));
        QVERIFY(item->tabBarItemButton()->shortcut().isEmpty());

        // Mask and expected shortcut for the key "3": Command becomes Ctrl, Control becomes Meta,
        // and mask zero leaves the bare key.
        const std::pair<quint64, QKeySequence> masks[] = {
            {kCommandKeyMask, QKeySequence(Qt::CTRL | Qt::Key_3)},
            {kCommandKeyMask | kShiftKeyMask, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3)},
            {kAlternateKeyMask, QKeySequence(Qt::ALT | Qt::Key_3)},
            {kControlKeyMask, QKeySequence(Qt::META | Qt::Key_3)},
            {0, QKeySequence(Qt::Key_3)}};
        item->setKeyEquivalent(QStringLiteral("3"));
        // The key is set once and only the mask changes, so each pass checks that the key survives
        // and that the shortcut is rebuilt from the new mask.
        for (const auto &[mask, shortcut] : masks) {
            item->setKeyEquivalentModifierMask(mask);
            QCOMPARE(item->keyEquivalentModifierMask(), mask);
            QCOMPARE(item->tabBarItemButton()->keyEquivalentModifierMask(), mask);
            QCOMPARE(item->keyEquivalent(), QStringLiteral("3"));
            QCOMPARE(item->tabBarItemButton()->keyEquivalent(), QStringLiteral("3"));
            QCOMPARE(item->tabBarItemButton()->shortcut(), shortcut);
        }

        // Command maps to Ctrl, so typing Ctrl+3 below hits this item's shortcut.
        item->setKeyEquivalentModifierMask(kCommandKeyMask);
        window.show();
        // Waits for the window to become active before any key is typed into it.
        QVERIFY(Activate(&window));
        QSignalSpy spy(bar, &FVTabBar::tabViewSelectionHandler);
        // The key gives the same before-and-after pair as a click, with index 2 in the after
        // message.
        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[1][2].value<qsizetype>(), 2);
        QCOMPARE(bar->selectedIndex(), 2);
        QCOMPARE(States(*bar), (QList<qint64>{0, 0, 1}));
        // An empty key takes the shortcut away.
        item->setKeyEquivalent(QString());
        QVERIFY(item->tabBarItemButton()->shortcut().isEmpty());
        // A selection from code, so the spy still counts 2 before the key is typed again.
        bar->setSelectedIndex(0);
        QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(bar->selectedIndex(), 0);
    }

    void drawsTheGradientAndTheBottomLine() {
        FVTabBar bar;
        bar.resize(120, 26);
        // Rendered with no items, so only the background is sampled.
        const QImage image = bar.grab().toImage();
        // Samples one column at the top row, row 20 and the last row of the 26-pixel bar.
        const QColor top = image.pixelColor(2, 0), middle = image.pixelColor(2, 20),
                     bottom = image.pixelColor(2, 25);
        // The gradient darkens downward from a top red within 3 of 217, and the last row is the
        // dark bottom line, below 80.
        QVERIFY(top.red() > middle.red());
        QVERIFY(std::abs(top.red() - 217) <= 3);
        QVERIFY(bottom.red() < 80);
    }
};

// Creates the application and runs every private slot in order; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FVTabBarTest)
#include "FVTabBarTest.moc"
