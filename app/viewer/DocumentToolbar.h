// The document window's toolbar: going to pages, back and forward, zoom, fit and actual size, the scale
// field, the page views, the Inspector, the sidebar and printing. Every item runs a command of the viewer
// and is validated by the viewer's one validation; each has its menu form for the text-only toolbar.
#pragma once

#include <QObject>

class DocumentViewer;
class FVValidatedViewToolbar;
class FVValidatedViewToolbarItem;
class PDFScaleNumberField;
class PageView;
class QAction;
class QMainWindow;
class QObject;
class SegmentedControl;

class DocumentToolbar : public QObject {
    Q_OBJECT

public:
    // The user default that keeps the toolbar text only (a boolean).
    static constexpr const char *kToolbarTextOnlyKey = "ToolbarTextOnly";

    // Adds the toolbar to `window`; control items take their enabled state from `validationTarget`.
    DocumentToolbar(QMainWindow *window, DocumentViewer *viewer, PageView *pageView,
                    QObject *validationTarget);

    FVValidatedViewToolbar *toolbar() const { return m_Toolbar; }
    SegmentedControl *gotoControl() const { return m_Goto; }

    // The page segment shows the page number ("-" without pages) and the scale field the scale, unless an
    // entry is being typed there.
    void updateGotoButton(bool hasPages, long long pageNumber);
    PDFScaleNumberField *scaleField() const { return m_ScaleField; }

private:
    // The scale in percent with "%".
    void ShowScale();
    struct Segment {
        const char *selector;
        const char *icon;
        const char *toolTip; // a key of the string table
        void (DocumentViewer::*command)();
    };
    // A segmented item whose segments run `segments`, and its menu form titled `menuTitle`.
    SegmentedControl *AddSegmentedItem(const char *identifier, const char *controlName, const char *menuTitle,
                                       std::initializer_list<Segment> segments,
                                       std::initializer_list<int> menuOrder);
    // A button that is its own menu form.
    void AddButton(const char *name, const char *selector, const char *icon, const char *title,
                   void (DocumentViewer::*command)());

    DocumentViewer *m_Viewer;
    PageView *m_PageView;
    QObject *m_ValidationTarget;
    FVValidatedViewToolbar *m_Toolbar;
    SegmentedControl *m_Goto = nullptr;
    PDFScaleNumberField *m_ScaleField = nullptr;
    // The user has typed into the scale field and not yet entered it.
    bool m_ScaleEntryPending = false;
};
