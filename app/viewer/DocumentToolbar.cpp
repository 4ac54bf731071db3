/*
 * Builds the document window's toolbar and ties each of its controls to a DocumentViewer command.
 * The constructor adds segmented items through AddSegmentedItem and plain buttons through
 * AddButton. Both register every QAction, menu-form entries included, with the viewer under a
 * selector string, so the viewer's validation enables, disables and retitles them. The page
 * segment and the scale field show PageView state, and updateGotoButton refreshes both.
 * m_ScaleEntryPending keeps a half-typed scale from being overwritten by that refresh. The
 * text-only choice is read once here and written back whenever the toolbar reports a new choice.
 */
#include "viewer/DocumentToolbar.h"

#include "controls/FVValidatedViewToolbar.h"
#include "controls/FVValidatedViewToolbarItem.h"
#include "controls/NumberFields.h"
#include "controls/SegmentedControl.h"
#include "controls/ThemeIcon.h"
#include "platform/LocalizedString.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentViewer.h"
#include "viewer/PageView.h"
#include "viewer/ViewState.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <optional>

// The QObject parent is the window, so Qt deletes this object along with it; the toolbar widget is
// parented to the window as well.
DocumentToolbar::DocumentToolbar(QMainWindow *window, DocumentViewer *viewer, PageView *pageView,
                                 QObject *validationTarget)
    : QObject(window), m_Viewer(viewer), m_PageView(pageView), m_ValidationTarget(validationTarget) {
    m_Toolbar = new FVValidatedViewToolbar(QStringLiteral("toolbar"), window);
    m_Toolbar->setObjectName(QStringLiteral("toolbar"));
    m_Toolbar->setMovable(false);
    m_Toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    window->addToolBar(m_Toolbar);

    using V = DocumentViewer;
    // m_Goto is kept because updateGotoButton rewrites segment 2, the page entry, which is the one
    // segment without an icon.
    m_Goto =
        AddSegmentedItem("gotoPageToolbarButtonItem", "gotoSegmentedToolbarButton", "GoToMenuForm",
                         {{"GotoFirstPage:", "go-first", "FirstPageTitle", &V::GotoFirstPage},
                          {"GotoPreviousPage:", "go-previous", "PreviousPageTitle", &V::GotoPreviousPage},
                          {"GotoPageRange:", nullptr, "GoToPageTip", &V::GotoPageRange},
                          {"GotoNextPage:", "go-next", "NextPageTitle", &V::GotoNextPage},
                          {"GotoLastPage:", "go-last", "LastPageTitle", &V::GotoLastPage}},
                         {0, 1, 2, 3, 4});
    AddSegmentedItem("BackForwardToolbarButtonItem", "BackForwardSegOutlet", "BackForwardMenuForm",
                     {{"doGoBack:", "go-previous-view", "BackTitle", &V::doGoBack},
                      {"doGoForward:", "go-next-view", "ForwardTitle", &V::doGoForward}},
                     {0, 1});
    m_Toolbar->addSeparator();
    // The segments run Zoom Out then Zoom In; menuOrder {1, 0} puts Zoom In first in the menu
    // form.
    AddSegmentedItem("zoomPDFToolbarButtonItem", "pdfZoomSegOutlet", "ZoomMenuForm",
                     {{"ZoomOutPDFView:", "zoom-out", "ZoomOutTitle", &V::ZoomOutPDFView},
                      {"ZoomInPDFView:", "zoom-in", "ZoomInTitle", &V::ZoomInPDFView}},
                     {1, 0});
    m_ScaleField = new PDFScaleNumberField(m_Toolbar);
    m_ScaleField->setObjectName(QStringLiteral("scaleField"));
    m_ScaleField->setMaximumWidth(60);
    m_ScaleField->setToolTip(LocalizedString("ScaleTip"));
    m_Toolbar->addControl(QStringLiteral("PDFScaleToolbarButtonItem"), m_ScaleField, m_ValidationTarget);
    // What is typed stands until Return takes it (an entry that is no number changes nothing) or the focus
    // leaves without it; then the field shows the scale in use, and the pages have the keys again.
    connect(m_ScaleField, &QLineEdit::textEdited, this, [this] { m_ScaleEntryPending = true; });
    // For example, entering "250" gives 250.0, which ZoomScaleAction turns into a scale of 2.5.
    connect(m_ScaleField, &QLineEdit::returnPressed, this, [this] {
        // Kept within a range a long long holds; the view keeps it within its limits.
        if (const std::optional<double> percent =
                EnteredNumber(m_ScaleField->text(), PDFScaleNumberField::kRule))
            m_Viewer->ZoomScaleAction((long long)std::clamp(*percent, 0.0, 1e6));
        // The flag is cleared before ShowScale so the field shows the scale the view actually
        // took, which can differ from what was typed.
        m_ScaleEntryPending = false;
        ShowScale();
        m_PageView->setFocus(Qt::OtherFocusReason);
    });
    // This handles the focus leaving without Return: the typed text is dropped and the field shows
    // the current scale again.
    connect(m_ScaleField, &QLineEdit::editingFinished, this, [this] {
        m_ScaleEntryPending = false;
        ShowScale();
    });
    AddSegmentedItem("zoomActualFitPDFToolbarButtonItem", "pdfZoomActualFitSegOutlet",
                     "ZoomFitActualMenuForm",
                     {{"zoomToFit:", "zoom-fit-best", "ZoomToFitTitle", &V::zoomToFit},
                      {"zoomActualSize:", "zoom-original", "ActualSizeTitle", &V::zoomActualSize}},
                     {0, 1});
    m_Toolbar->addSeparator();
    AddSegmentedItem("oneTwoPageViewToolbarButtonItem", "oneTwoPageViewSegOutlet", "PageViewMenuForm",
                     {{"SinglePageView:", "view-pages-single", "SinglePageMode", &V::SinglePageView},
                      {"SinglePageContinuousView:", "view-pages-continuous", "ContinuousMode",
                       &V::SinglePageContinuousView},
                      {"TwoPageView:", "view-pages-facing", "TwoPagesMode", &V::TwoPageView},
                      {"TwoPageContinuousView:", "view-pages-facing-continuous", "TwoPagesContinuousMode",
                       &V::TwoPageContinuousView}},
                     {0, 1, 2, 3});
    m_Toolbar->addSeparator();
    AddButton("docInfoButton", "docInfosheet:", "document-properties", "InspectorTitle", &V::docInfosheet);
    AddButton("toggleSidebarPushButton", "toggleSidebar:", "sidebar-show", "SidebarTitle", &V::toggleSidebar);
    AddButton("printButton", "printPDFDocument:", "document-print", "PrintToolbarTitle",
              &V::printPDFDocument);
    // This sets the starting state: the page segment shows "-" and is sized for at least one
    // digit, since updateGotoButton takes max(1, pageCount).
    updateGotoButton(false, 0);
    // Text only is the user's choice for every window, kept across starts.
    if (BoolValue(GetUserDefault(QString::fromLatin1(kToolbarTextOnlyKey))).value_or(false))
        m_Toolbar->setTextOnly(true);
    // The choice is saved as soon as it is made, so windows opened later read it in the
    // constructor above.
    connect(m_Toolbar, &FVValidatedViewToolbar::textOnlyChosen, this,
            [](bool on) { SetUserDefault(QString::fromLatin1(kToolbarTextOnlyKey), on); });
}

// segments is copied into a vector so menuOrder can index it. Each value in menuOrder must be a
// valid index into segments. Every segment and every menu entry becomes its own QAction, connected
// to the segment's viewer command and registered under its selector.
SegmentedControl *DocumentToolbar::AddSegmentedItem(const char *identifier, const char *controlName,
                                                    const char *menuTitle,
                                                    std::initializer_list<Segment> segments,
                                                    std::initializer_list<int> menuOrder) {
    const std::vector<Segment> list(segments);
    QList<QAction *> actions;
    for (size_t index = 0; index < list.size(); ++index) {
        const Segment &segment = list[index];
        auto *action = new QAction(this);
        // For example, the second zoom segment is named "pdfZoomSegOutlet1".
        action->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(controlName)).arg(index));
        if (segment.icon)
            action->setIcon(ThemeIcon(QString::fromLatin1(segment.icon)));
        action->setToolTip(LocalizedString(segment.toolTip));
        connect(action, &QAction::triggered, m_Viewer, segment.command);
        m_Viewer->addValidatedCommand(action, segment.selector);
        actions.push_back(action);
    }
    auto *control = new SegmentedControl(actions, m_Toolbar);
    control->setObjectName(QString::fromLatin1(controlName));
    // Segments show their images at the size of the toolbar's buttons.
    for (int segment = 0; segment < control->segmentCount(); ++segment)
        control->segmentButton(segment)->setIconSize(m_Toolbar->iconSize());
    // The item takes its enabled state from m_ValidationTarget; its menu form is attached at the
    // end.
    FVValidatedViewToolbarItem *item =
        m_Toolbar->addControl(QString::fromLatin1(identifier), control, m_ValidationTarget);

    // The menu form: the segments' images without titles, except the page entry.
    auto *menu = new QMenu(LocalizedString(menuTitle), m_Toolbar);
    menu->setObjectName(QString::fromLatin1(identifier) + QStringLiteral("Menu"));
    // Menu entries are separate actions from the segments, so each one is registered on its own.
    // Each is named after the menu plus the segment index, for example
    // "gotoPageToolbarButtonItemMenu2".
    for (int index : menuOrder) {
        const Segment &segment = list[size_t(index)];
        QAction *entry = menu->addAction(actions[index]->icon(), QString());
        if (!segment.icon)
            entry->setText(LocalizedString("PageMenuEntry"));
        entry->setObjectName(menu->objectName() + QString::number(index));
        connect(entry, &QAction::triggered, m_Viewer, segment.command);
        m_Viewer->addValidatedCommand(entry, segment.selector);
    }
    // The menu is validated again just before it opens, so its entries show the current states.
    connect(menu, &QMenu::aboutToShow, m_Viewer, &DocumentViewer::validateAll);
    item->setMenuFormRepresentation(menu->menuAction());
    return control;
}

// The action goes straight onto the toolbar. The "keepsTitle" property makes
// validateUserInterfaceItem skip the retitling it applies to docInfosheet and toggleSidebar items.
void DocumentToolbar::AddButton(const char *name, const char *selector, const char *icon, const char *title,
                                void (DocumentViewer::*command)()) {
    QAction *button = m_Toolbar->addAction(ThemeIcon(QString::fromLatin1(icon)), LocalizedString(title));
    button->setObjectName(QString::fromLatin1(name));
    // The button keeps its own title whatever the menu item of the same command says.
    button->setProperty("keepsTitle", true);
    connect(button, &QAction::triggered, m_Viewer, command);
    m_Viewer->addValidatedCommand(button, selector);
}

// The segment is first measured with a run of '8's as long as the page count has digits, for
// example "888" for 250 pages. That measured width becomes the minimum before the real number is
// set.
void DocumentToolbar::updateGotoButton(bool hasPages, long long pageNumber) {
    // The page segment is as wide as the largest page number, so the items beside it stay in place.
    QAction *number = m_Goto->segmentAction(2);
    const QString widest(QString::number(std::max(1, m_PageView->pageCount())).size(), QLatin1Char('8'));
    number->setText(widest);
    m_Goto->segmentButton(2)->setMinimumWidth(m_Goto->segmentButton(2)->sizeHint().width());
    number->setText(hasPages ? QString::number(pageNumber) : QStringLiteral("-"));
    m_Toolbar->validateVisibleItems();
    // While an entry is pending, a page change leaves the typed text alone.
    if (!m_ScaleEntryPending)
        ShowScale();
}

void DocumentToolbar::ShowScale() {
    // Scales are rounded to whole percent, for example 1.234 gives "123%".
    m_ScaleField->setText(QStringLiteral("%1%").arg(std::lround(m_PageView->scaleFactor() * 100)));
}
