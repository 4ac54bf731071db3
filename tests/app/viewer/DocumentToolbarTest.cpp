// The document window's toolbar, its menu forms and icons, the order of the window's menus, and the title
// the shown PDF carries into printing.
#include "viewer/DocumentToolbar.h"
#include "AppTestCase.h"
#include "application/Application.h"
#include "controls/FVTabBar.h"
#include "controls/FVValidatedViewToolbar.h"
#include "controls/FVValidatedViewToolbarItem.h"
#include "controls/SegmentedControl.h"
#include "controls/ThemeIcon.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The control items: identifier, control, segment count, menu-form title, menu-form entries.
struct SegmentedItem {
    const char *identifier;
    const char *control;
    int segments;
    const char *menuTitle;
    int entries;
};
constexpr SegmentedItem kSegmentedItems[] = {
    {"gotoPageToolbarButtonItem", "gotoSegmentedToolbarButton", 5, "Go to", 5},
    {"BackForwardToolbarButtonItem", "BackForwardSegOutlet", 2, "Back/Forward", 2},
    {"zoomPDFToolbarButtonItem", "pdfZoomSegOutlet", 2, "Zoom", 2},
    {"zoomActualFitPDFToolbarButtonItem", "pdfZoomActualFitSegOutlet", 2, "Zoom Fit/Actual Size", 2},
    {"oneTwoPageViewToolbarButtonItem", "oneTwoPageViewSegOutlet", 4, "Page View", 4},
};

// Whether the icon draws something at 16 pixels.
bool Draws(const QIcon &icon) {
    // Renders the icon at 16 × 16 and converts it to ARGB32, so the alpha channel is read the same
    // way whatever format the pixmap came in.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts the pixels whose alpha is above 128 and asks for more than four, so an icon that
    // renders nothing opaque, or only a stray pixel or two, counts as drawing nothing.
    return CountPixels(image, image.rect(), [](QColor c) { return c.alpha() > 128; }) > 4;
}

// Flattens a menu into its action texts, with "-" for each separator, so a whole menu layout can
// be compared as one QStringList, for example the tail of File as {"-", "Print…", "-", "Close",
// "Quit"}.
QStringList Titles(const QMenu *menu) {
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// Looks through the window's menu bar for the top-level entry whose text equals the title,
// mnemonic ampersand included ("&View", not "View"). Only entries that carry a submenu are
// considered, and nullptr comes back when none matches.
QMenu *MenuTitled(DocumentWindow *window, const QString &title) {
    for (QAction *action : window->menuBar()->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace

// Each slot opens its own window with OpenShown on the five-page sample that initTestCase writes.
// cleanup runs after every slot and closes all windows, so no slot sees a window or view left over
// from the one before.
class DocumentToolbarTest : public AppTestCase {
    Q_OBJECT

private:
    // Finds the segmented control among the window's descendants by its object name; the result is
    // null when no child has that name.
    static SegmentedControl *Control(DocumentWindow *window, const char *name) {
        return window->findChild<SegmentedControl *>(QString::fromLatin1(name));
    }
    // The QAction behind one segment of a named control. The tests trigger it in place of a click
    // and read its enabled and checked state.
    static QAction *Segment(DocumentWindow *window, const char *control, int segment) {
        return Control(window, control)->segmentAction(segment);
    }
    // The enabled state of every go-to segment, its menu-form entry and its Go menu item.
    static void CheckGoTo(DocumentWindow *window, const std::vector<bool> &expected) {
        // Validation runs first so that every enabled flag read below reflects the page shown now,
        // not the state left by whatever validation ran last.
        window->viewer()->validateAll();
        SegmentedControl *control = Control(window, "gotoSegmentedToolbarButton");
        // The go-to item's menu form; its actions are indexed in the same order as the segments.
        QMenu *form = window->findChild<QMenu *>(QStringLiteral("gotoPageToolbarButtonItemMenu"));
        // The Go menu's actions in segment order: first, previous, page range, next, last.
        const char *menuItems[] = {"GotoFirstPage", "PreviousPageTitle", "GotoPageRange", "NextPageTitle",
                                   "GotoLastPage"};
        // Four views of each go-to segment must agree: the control's per-segment flag, the
        // segment's button, the menu-form entry and the Go menu item. On the first page, for
        // example, `expected` is {false, false, true, true, true}.
        for (int segment = 0; segment < 5; ++segment) {
            QCOMPARE(control->isEnabledForSegment(segment), bool(expected[size_t(segment)]));
            QCOMPARE(control->segmentButton(segment)->isEnabled(), bool(expected[size_t(segment)]));
            QCOMPARE(form->actions()[segment]->isEnabled(), bool(expected[size_t(segment)]));
            QCOMPARE(window->findChild<QAction *>(QString::fromLatin1(menuItems[segment]))->isEnabled(),
                     bool(expected[size_t(segment)]));
        }
    }

    // Right-clicks the toolbar and takes "Text Only" from the menu that comes up.
    static void ChooseTextOnlyFromTheMenu(FVValidatedViewToolbar *toolbar) {
        // Only the timer callback sets this flag. If the popup never appears, the callback never
        // chooses anything and the QVERIFY at the end fails.
        bool chosen = false;
        // The context menu runs inside sendEvent, so the choice has to come from a timer that
        // fires while that popup is open. The timer is not single-shot and keeps polling until the
        // popup exists.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&chosen] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Does nothing on ticks that come before the popup is up, after the choice has been
            // made, or while the popup has no entries yet.
            if (!menu || chosen || menu->actions().isEmpty())
                return;
            QCOMPARE(menu->actions().front()->text(), QStringLiteral("Text Only"));
            chosen = true;
            // Makes the first entry active and presses Return on it. This triggers the entry and
            // closes the popup, which lets sendEvent return.
            menu->setActiveAction(menu->actions().front());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        answer.start(20);
        // The point is taken in the toolbar's own coordinates, and the event also carries its
        // global position.
        const QPoint at = toolbar->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, toolbar->mapToGlobal(at));
        QApplication::sendEvent(toolbar, &event);
        QVERIFY(chosen);
    }

private slots:
    // Writes a five-page sample named "Folivo Sample.xps" before the application starts. The title
    // test below expects "Folivo Sample", which is this file name without its extension.
    void initTestCase() {
        MakeSample("Folivo Sample.xps", 5);
        StartApplication();
    }
    // CloseWindows has to succeed after every slot, so a test that leaves a window it cannot close
    // fails here.
    void cleanup() {
        QVERIFY(CloseWindows());
        ForgetViews();
    }
    // Releases the application once every slot has run.
    void cleanupTestCase() { m_Application.reset(); }

    // Walks kSegmentedItems and checks, for each item, its control, its segment count, an icon on
    // each segment, and a menu form with the expected title and entry count. It then checks the
    // plain buttons and how the toolbar switches between icons and text only.
    void everyItemHasItsSegmentsIconsAndMenuForm() {
        // OpenShown opens the sample and returns its window once shown; it returns null if the
        // open fails, which the QVERIFY catches.
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        FVValidatedViewToolbar *toolbar = window->toolbar()->toolbar();
        for (const SegmentedItem &expected : kSegmentedItems) {
            auto *item =
                toolbar->findChild<FVValidatedViewToolbarItem *>(QString::fromLatin1(expected.identifier));
            // The failure message names the identifier that was not found.
            QVERIFY2(item, expected.identifier);
            SegmentedControl *control = Control(window, expected.control);
            // The toolbar item's view must be the very control found by name in the window.
            QCOMPARE(item->view(), control);
            QCOMPARE(control->segmentCount(), expected.segments);
            for (int segment = 0; segment < expected.segments; ++segment) {
                // Every segment but the page number shows an icon, drawn by us where the desktop has none.
                if (QLatin1String(expected.control) == QLatin1String("gotoSegmentedToolbarButton") &&
                    segment == 2)
                    continue;
                QVERIFY2(Draws(control->segmentAction(segment)->icon()), expected.control);
            }
            // The menu form is the action the toolbar shows in text-only mode; it must carry a
            // submenu whose entries match the segments.
            QAction *form = item->menuFormRepresentation();
            QVERIFY(form && form->menu());
            QCOMPARE(form->text(), QString::fromLatin1(expected.menuTitle));
            QCOMPARE(form->menu()->actions().size(), expected.entries);
        }
        // In the go-to menu form only the page entry has a title, "Page"; the four arrow entries
        // carry empty text.
        QCOMPARE(Titles(window->findChild<QMenu *>(QStringLiteral("gotoPageToolbarButtonItemMenu"))),
                 (QStringList{QString(), QString(), QStringLiteral("Page"), QString(), QString()}));
        // The scale item is not segmented, so it has no row in kSegmentedItems and is only checked
        // for being there.
        QVERIFY(
            toolbar->findChild<FVValidatedViewToolbarItem *>(QStringLiteral("PDFScaleToolbarButtonItem")));
        // The plain toolbar buttons, each given as its action's object name and its title.
        const std::pair<const char *, const char *> buttons[] = {
            {"docInfoButton", "Inspector"}, {"toggleSidebarPushButton", "Sidebar"}, {"printButton", "Print"}};
        for (const auto &[name, title] : buttons) {
            QAction *button = window->findChild<QAction *>(QString::fromLatin1(name));
            // Each button's action has to sit on the toolbar itself, not only somewhere in the
            // window.
            QVERIFY(button && toolbar->actions().contains(button));
            QCOMPARE(button->text(), QString::fromLatin1(title));
            QVERIFY(Draws(button->icon()));
        }
        // The Inspector button keeps its title while the Inspector is shown.
        window->findChild<QAction *>(QStringLiteral("docInfoButton"))->trigger();
        QCOMPARE(window->findChild<QAction *>(QStringLiteral("docInfoButton"))->text(),
                 QStringLiteral("Inspector"));
        // The second trigger hides the Inspector again, so the rest of the test runs on the window
        // as it opened.
        window->findChild<QAction *>(QStringLiteral("docInfoButton"))->trigger();

        // Text only: the menu forms take the controls' places.
        toolbar->setTextOnly(true);
        auto *goTo =
            toolbar->findChild<FVValidatedViewToolbarItem *>(QStringLiteral("gotoPageToolbarButtonItem"));
        QVERIFY(!goTo->isVisible() && goTo->menuFormRepresentation()->isVisible());
        // widgetForAction gives the tool button the toolbar built for the menu-form action, whose
        // text is the menu title "Go to".
        auto *formButton =
            qobject_cast<QToolButton *>(toolbar->widgetForAction(goTo->menuFormRepresentation()));
        QVERIFY(formButton);
        // QTRY_VERIFY keeps processing events until the button turns visible, rather than reading
        // its visibility at once.
        QTRY_VERIFY(formButton->isVisible());
        QCOMPARE(formButton->text(), QStringLiteral("Go to"));
        toolbar->setTextOnly(false);
        // Switching back restores the control and hides the menu form again.
        QVERIFY(goTo->isVisible() && !goTo->menuFormRepresentation()->isVisible());
        QTRY_VERIFY(Control(window, "gotoSegmentedToolbarButton")->isVisible());
    }

    // Text Only, chosen from the toolbar's own menu, stands for the windows opened later, as the defaults
    // file keeps it across starts; choosing it again brings the icons back the same way.
    void theTextOnlyChoiceIsKeptForTheWindowsThatFollow() {
        // The scope guard removes the stored choice when the slot ends, even after a failed check,
        // so later slots and runs start with icons.
        const auto forget =
            qScopeGuard([] { RemoveUserDefault(QString::fromLatin1(DocumentToolbar::kToolbarTextOnlyKey)); });
        // In the first pass Text Only is turned on from a window that opened with icons. In the
        // second pass it is turned off again, because by then the stored default is true.
        for (const bool on : {true, false}) {
            DocumentWindow *window = OpenShown();
            QVERIFY(window);
            // A fresh window starts from the stored choice: with icons in the first pass (no
            // default stored yet) and text only in the second.
            QCOMPARE(window->toolbar()->toolbar()->isTextOnly(), !on);
            ChooseTextOnlyFromTheMenu(window->toolbar()->toolbar());
            QCOMPARE(window->toolbar()->toolbar()->isTextOnly(), on);
            // The choice is written to the user defaults under kToolbarTextOnlyKey as soon as it
            // is made.
            QCOMPARE(GetUserDefault(QString::fromLatin1(DocumentToolbar::kToolbarTextOnlyKey)), QVariant(on));
            QVERIFY(CloseWindows());

            // A window opened after every window has closed reads the stored choice back.
            window = OpenShown();
            QVERIFY(window);
            FVValidatedViewToolbar *toolbar = window->toolbar()->toolbar();
            QCOMPARE(toolbar->isTextOnly(), on);
            auto *goTo =
                toolbar->findChild<FVValidatedViewToolbarItem *>(QStringLiteral("gotoPageToolbarButtonItem"));
            // The go-to item is hidden exactly when the toolbar is text only.
            QCOMPARE(goTo->isVisible(), !on);
            QVERIFY(CloseWindows());
        }
    }

    void segmentsFollowThePageAndThePageSegmentOpensTheSheet() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        // The page segment shows the page number counting from one: currentPage 0 reads "1".
        QCOMPARE(Segment(window, "gotoSegmentedToolbarButton", 2)->text(), QStringLiteral("1"));
        // On the first page, first and previous are off while page, next and last are on.
        CheckGoTo(window, {false, false, true, true, true});

        Segment(window, "gotoSegmentedToolbarButton", 2)->trigger();
        // The Go to Page sheet is a QDialog child found by its object name; it must be showing
        // once the page segment has been triggered.
        auto *sheet = window->findChild<QDialog *>(QStringLiteral("gotoPageWindowOutlet"));
        QVERIFY(sheet && sheet->isVisible());
        sheet->findChild<QLineEdit *>(QStringLiteral("gotoPageEditFieldOutlet"))
            ->setText(QStringLiteral("3"));
        // Accepting with "3" typed goes to index 2: the sheet takes page numbers from one, while
        // currentPage counts from zero.
        sheet->accept();
        QCOMPARE(view->currentPage(), 2);
        QCOMPARE(Segment(window, "gotoSegmentedToolbarButton", 2)->text(), QStringLiteral("3"));
        CheckGoTo(window, {true, true, true, true, true});
        // Going to a page makes back possible; back makes forward possible.
        QVERIFY(Segment(window, "BackForwardSegOutlet", 0)->isEnabled());
        QVERIFY(!Segment(window, "BackForwardSegOutlet", 1)->isEnabled());
        // Back returns to index 0, the page shown before the jump, and that makes forward
        // possible.
        Segment(window, "BackForwardSegOutlet", 0)->trigger();
        QCOMPARE(view->currentPage(), 0);
        QVERIFY(Segment(window, "BackForwardSegOutlet", 1)->isEnabled());

        // On the last page next and last are disabled, in the toolbar and in the menus.
        Segment(window, "gotoSegmentedToolbarButton", 4)->trigger();
        QCOMPARE(view->currentPage(), 4);
        QCOMPARE(Segment(window, "gotoSegmentedToolbarButton", 2)->text(), QStringLiteral("5"));
        CheckGoTo(window, {true, true, true, false, false});
        // Previous goes from index 4 to 3, then first goes from 3 to 0.
        Segment(window, "gotoSegmentedToolbarButton", 1)->trigger();
        QCOMPARE(view->currentPage(), 3);
        Segment(window, "gotoSegmentedToolbarButton", 0)->trigger();
        QCOMPARE(view->currentPage(), 0);

        // Zoom: actual size is disabled at 100 %, fit while fitting.
        Segment(window, "pdfZoomActualFitSegOutlet", 1)->trigger();
        QCOMPARE(view->scaleFactor(), 1.0);
        QVERIFY(!Segment(window, "pdfZoomActualFitSegOutlet", 1)->isEnabled());
        QVERIFY(Segment(window, "pdfZoomActualFitSegOutlet", 0)->isEnabled());
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("scaleField"))->text(),
                 QStringLiteral("100%"));
        // Segment 1 of the zoom control is Zoom In; it leaves actual size behind, so the scale
        // rises above 1.0.
        Segment(window, "pdfZoomSegOutlet", 1)->trigger();
        QVERIFY(view->scaleFactor() > 1.0);
        // Fit switches the view to auto-scaling and disables its own segment.
        Segment(window, "pdfZoomActualFitSegOutlet", 0)->trigger();
        QVERIFY(view->autoScales());
        QVERIFY(!Segment(window, "pdfZoomActualFitSegOutlet", 0)->isEnabled());

        // The page-view segments select the mode and show it.
        for (int mode : {2, 0, 3, 1}) {
            Segment(window, "oneTwoPageViewSegOutlet", mode)->trigger();
            QCOMPARE(view->displayMode(), mode);
            for (int other = 0; other < 4; ++other)
                QCOMPARE(Segment(window, "oneTwoPageViewSegOutlet", other)->isChecked(), other == mode);
        }
    }

    // The toolbar and the menus show one state: Zoom to Fit is off while the pages fit, in both.
    void toolbarAndMenusAgreeAndTheScaleFieldShowsTheScaleTaken() {
        // Opens fitting, leaves fitting through the scale field, then returns to fitting through
        // the toolbar. At each step it checks that the View menu's Zoom to Fit item and the
        // toolbar's fit segment are both off exactly while the view auto-scales.
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QAction *menuFit = window->findChild<QAction *>(QStringLiteral("ZoomToFitTitle"));
        QMenu *view = MenuTitled(window, QStringLiteral("&View"));
        // Emitting aboutToShow runs what the View menu does before it opens, so menuFit's enabled
        // state is up to date when it is read.
        const auto agree = [&](bool fitting) {
            emit view->aboutToShow();
            QCOMPARE(window->pageView()->autoScales(), fitting);
            QCOMPARE(menuFit->isEnabled(), !fitting);
            QCOMPARE(Control(window, "pdfZoomActualFitSegOutlet")->isEnabledForSegment(0), !fitting);
            QCOMPARE(Control(window, "pdfZoomActualFitSegOutlet")->segmentButton(0)->isEnabled(), !fitting);
        };
        agree(true);
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("scaleField"));
        field->setFocus();
        field->selectAll();
        // "5000" is 5000 %, a factor of 50. The view takes 20.0 instead, and the field then shows
        // "2000%", the zoom actually in use.
        QTest::keyClicks(field, QStringLiteral("5000"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window->pageView()->scaleFactor(), 20.0);
        QCOMPARE(field->text(), QStringLiteral("2000%"));
        agree(false);
        Segment(window, "pdfZoomActualFitSegOutlet", 0)->trigger();
        agree(true);
    }

    // Typed into the scale field and entered with Return: a number as the locale writes it, "%" and spaces
    // around it allowed, zooms (within the limits); anything else leaves the zoom as it was, however many
    // digits it holds. Either way the field then shows the zoom in use and the pages have the keys.
    void theScaleFieldTakesNumbersAndShowsTheZoomInUse_data() {
        // Each row gives a locale that becomes the default, the text typed, and the scale factor
        // expected after Return. Rejected rows expect 2.0, the factor the test sets before typing.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("scale");
        QTest::newRow("a number") << "en_US"
                                  << "150" << 1.5;
        QTest::newRow("a number and %") << "en_US"
                                        << "75%" << 0.75;
        QTest::newRow("a number, a space and %") << "en_US"
                                                 << "50 %" << 0.5;
        // "3" asks for a factor of 0.03; the expected result is PageView::kMinScale instead.
        QTest::newRow("below the lowest zoom") << "en_US"
                                               << "3" << PageView::kMinScale;
        QTest::newRow("emptied") << "en_US"
                                 << "" << 2.0;
        QTest::newRow("letters") << "en_US"
                                 << "abc" << 2.0;
        QTest::newRow("white space") << "en_US"
                                     << "   " << 2.0;
        QTest::newRow("a letter O among digits") << "en_US"
                                                 << "1O0" << 2.0;
        // Exponent notation is not taken, although it is a number, so the zoom stays at 2.0.
        QTest::newRow("an exponent") << "en_US"
                                     << "1e3" << 2.0;
        QTest::newRow("a comma where the locale has none") << "en_US"
                                                           << "5,5" << 2.0;
        // In de_DE the comma is the decimal separator, so "150,5" is taken; the row expects a
        // factor of 1.5.
        QTest::newRow("a decimal comma") << "de_DE"
                                         << "150,5" << 1.5;
        // In de_DE the point groups digits, so "1.500 %" is 1500 %, a factor of 15.0.
        QTest::newRow("a group point") << "de_DE"
                                       << "1.500 %" << 15.0;
        QTest::newRow("a decimal point where the locale has none") << "de_DE"
                                                                   << "150.5" << 2.0;
    }
    void theScaleFieldTakesNumbersAndShowsTheZoomInUse() {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, scale);
        // The default locale is saved before the row's locale replaces it, and the scope guard
        // puts it back when the slot ends, even after a failure.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QVERIFY(Activate(window));
        PageView *view = window->pageView();
        // A known starting factor of 2.0 lets the rejected rows be checked against it; the field
        // shows it as "200%".
        view->setScaleFactor(2.0);
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("scaleField"));
        QCOMPARE(field->text(), QStringLiteral("200%"));
        field->setFocus();
        field->selectAll();
        // Selecting everything and then pressing Backspace empties the field, so the "emptied" row
        // presses Return on an empty field.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(view->scaleFactor(), scale);
        // The field shows the factor as a whole percent, rounded: 0.75 reads "75%", 15.0 reads
        // "1500%".
        QCOMPARE(field->text(), QStringLiteral("%1%").arg(std::lround(scale * 100)));
        QVERIFY(view->hasFocus());

        // Later zooms by keys and menus show in the field.
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(view->scaleFactor(), 1.0);
        QCOMPARE(field->text(), QStringLiteral("100%"));
        // Ctrl+Plus zooms in by some step; the field must show whatever factor results.
        QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view->scaleFactor() > 1.0);
        QCOMPARE(field->text(), QStringLiteral("%1%").arg(std::lround(view->scaleFactor() * 100)));
    }

    // The field shows every zoom while it only holds the focus, keeps what is being typed until Return, and
    // drops it when the focus leaves without Return.
    void theScaleFieldKeepsOnlyAnEntryInProgress() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QVERIFY(Activate(window));
        PageView *view = window->pageView();
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("scaleField"));
        // The field holds the focus but nothing has been typed yet, so a zoom from the keyboard
        // still rewrites it.
        field->setFocus();
        QVERIFY(field->hasFocus());
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(view->scaleFactor(), 1.0);
        QCOMPARE(field->text(), QStringLiteral("100%"));

        field->selectAll();
        // "25" is typed without Return. Zoom In then changes the scale, but the field keeps the
        // unfinished "25".
        QTest::keyClicks(field, QStringLiteral("25"));
        window->findChild<QAction *>(QStringLiteral("ZoomInTitle"))->trigger();
        const double zoomed = view->scaleFactor();
        QVERIFY(zoomed > 1.0);
        QCOMPARE(field->text(), QStringLiteral("25"));
        // The focus leaving without Return drops the typed "25": the scale stays as Zoom In left
        // it, and the field returns to showing it.
        view->setFocus();
        QCOMPARE(view->scaleFactor(), zoomed);
        QCOMPARE(field->text(), QStringLiteral("%1%").arg(std::lround(zoomed * 100)));
    }

    // Every button and segment of the toolbar says what it does.
    void everyButtonAndSegmentHasATooltip() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // The tooltips in segment order for each control; the list lengths match the segment
        // counts in kSegmentedItems.
        const std::pair<const char *, QStringList> expected[] = {
            {"gotoSegmentedToolbarButton",
             {"First Page", "Previous Page", "Go to Page", "Next Page", "Last Page"}},
            {"BackForwardSegOutlet", {"Back", "Forward"}},
            {"pdfZoomSegOutlet", {"Zoom Out", "Zoom In"}},
            {"pdfZoomActualFitSegOutlet", {"Zoom to Fit", "Actual Size"}},
            {"oneTwoPageViewSegOutlet", {"Single Page", "Continuous", "Two Pages", "Two Pages Continuous"}},
        };
        for (const auto &[name, tips] : expected) {
            SegmentedControl *control = Control(window, name);
            QVERIFY2(control, name);
            for (int segment = 0; segment < control->segmentCount(); ++segment)
                QCOMPARE(control->segmentButton(segment)->toolTip(), tips[segment]);
        }
        QCOMPARE(window->findChild<QLineEdit *>(QStringLiteral("scaleField"))->toolTip(),
                 QStringLiteral("Scale"));
        // Every visible tool button on the toolbar must have a tooltip. Qt's own overflow button,
        // "qt_toolbar_ext_button", is skipped.
        for (QToolButton *button : window->toolbar()->toolbar()->findChildren<QToolButton *>()) {
            if (!button->isVisible() || button->objectName() == QLatin1String("qt_toolbar_ext_button"))
                continue;
            QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
        }
    }

    void menusFollowTheDesktopOrder() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QStringList bar;
        for (QAction *action : window->menuBar()->actions())
            bar << action->text();
        // The menu titles are compared with their mnemonic ampersands, in menu-bar order.
        QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "&Go", "&Bookmarks", "&Window", "&Help"}));

        const QStringList file = Titles(MenuTitled(window, QStringLiteral("&File")));
        // Only the last five entries of File are fixed: a separator, Print…, a separator, Close
        // and Quit.
        QCOMPARE(file.mid(file.size() - 5), (QStringList{"-", "Print…", "-", "Close", "Quit"}));

        QMenu *view = MenuTitled(window, QStringLiteral("&View"));
        const QStringList titles = Titles(view);
        for (const char *mode : {"Single Page", "Continuous", "Two Pages", "Two Pages Continuous", "Book"})
            QVERIFY2(titles.contains(QString::fromLatin1(mode)), mode);
        // One sidebar toggle, whose title follows the sidebar.
        QCOMPARE(titles.count(QStringLiteral("Hide Sidebar")) + titles.count(QStringLiteral("Show Sidebar")),
                 1);
        QVERIFY(!titles.contains(QStringLiteral("Sidebar")));
        QAction *toggle = window->findChild<QAction *>(QStringLiteral("toggleSidebar"));
        QVERIFY(view->actions().contains(toggle));
        // The window opens with its sidebar shown, so the toggle offers to hide it.
        QCOMPARE(toggle->text(), QStringLiteral("Hide Sidebar"));
        toggle->trigger();
        QVERIFY(!window->viewer()->sidebarShown());
        // After hiding, the title is read once the menu's aboutToShow has run. After showing
        // again, it already reads Hide Sidebar without that step.
        emit view->aboutToShow();
        QCOMPARE(toggle->text(), QStringLiteral("Show Sidebar"));
        toggle->trigger();
        QVERIFY(window->viewer()->sidebarShown());
        QCOMPARE(toggle->text(), QStringLiteral("Hide Sidebar"));
        // The toolbar's button toggles the same sidebar and keeps its own title.
        window->findChild<QAction *>(QStringLiteral("toggleSidebarPushButton"))->trigger();
        QVERIFY(!window->viewer()->sidebarShown());
        QCOMPARE(window->findChild<QAction *>(QStringLiteral("toggleSidebarPushButton"))->text(),
                 QStringLiteral("Sidebar"));
        // Brings back the sidebar the toolbar button hid, so the Book check runs with the sidebar
        // shown.
        window->viewer()->restoreSidebar();

        // Book is in the View menu and toggles the book layout.
        QAction *book = window->findChild<QAction *>(QStringLiteral("BookMode"));
        QVERIFY(view->actions().contains(book));
        book->trigger();
        QVERIFY(window->pageView()->displaysAsBook());
        QVERIFY(book->isChecked());

        const QStringList go = Titles(MenuTitled(window, QStringLiteral("&Go")));
        // The Go menu opens with the four paging items in this order.
        QCOMPARE(go.mid(0, 4), (QStringList{"First Page", "Previous Page", "Next Page", "Last Page"}));
    }

    void sidebarTabsShowTheirOwnIcons() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // The sidebar's tab bar has exactly three tabs.
        const QList<FVTabBarItem *> items = window->viewer()->sidebar()->tabBar()->tabBarItems();
        QCOMPARE(items.size(), 3);
        // Theme icon names in tab order. Each tab's 16 × 16 image must equal the ThemeIcon
        // rendering of its name pixel for pixel, and must draw something.
        const char *names[] = {"view-list-tree", "view-grid", "edit-find"};
        for (int tab = 0; tab < 3; ++tab) {
            const QImage shown = items[tab]->icon().pixmap(16, 16).toImage();
            QCOMPARE(shown, ThemeIcon(QString::fromLatin1(names[tab])).pixmap(16, 16).toImage());
            QVERIFY(Draws(items[tab]->icon()));
        }
    }

    void theShownPDFIsTitledAfterTheFileAndPrintsSo() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // The title comes from the file name without its extension: "Folivo Sample.xps" gives
        // "Folivo Sample".
        QCOMPARE(window->pageView()->documentTitle(), QStringLiteral("Folivo Sample"));
        // Prints at screen resolution into a PDF file in the test folder rather than to a device.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const std::filesystem::path out = m_Folder / "printed.pdf";
        printer.setOutputFileName(QString::fromStdString(out.string()));
        QVERIFY(window->viewer()->PrintShownDocument(printer));
        QCOMPARE(PDFPageCount(out), 5);
        // pdfinfo's output must contain the Title line with exactly pdfinfo's own padding after
        // the colon.
        QVERIFY(Tool("pdfinfo", out).find("Title:           Folivo Sample\n") != std::string::npos);
    }
};

// QTEST_MAIN creates the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DocumentToolbarTest)
#include "DocumentToolbarTest.moc"
