/*
 * Keeps at most one text selection, a run of words on a single page of a PageView, made by a drag
 * or by selectAll on the current page, and cleared by a click. The selection holds the page's
 * PageWords, which selectedText and selectedTextAreas read from. A change repaints the viewport
 * and emits textSelectionChanged. Finished selections are offered to the primary selection where
 * the platform supports one.
 */
#include "viewer/PageView.h"

#include "viewer/PageContents.h"

#include <QClipboard>
#include <QGuiApplication>

void PageView::OfferPrimarySelection() const {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = selectedText();
    if (clipboard->supportsSelection() && !text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void PageView::SelectText(int page, std::shared_ptr<const PageWords> words, int first, int last) {
    // The same page, the same words object and the same range mean no repaint and no signal.
    if (m_TextSelection && m_TextSelection->page == page && m_TextSelection->words == words &&
        m_TextSelection->first == first && m_TextSelection->last == last)
        return;
    m_TextSelection = TextSelection{page, std::move(words), first, last};
    viewport()->update();
    emit textSelectionChanged();
}

void PageView::SelectDragged() {
    std::shared_ptr<const PageWords> words = m_Contents->Words(m_Drag->page);
    if (!words) {
        ReadAround(m_Drag->page);
        return;
    }
    // Selects from the press's word to the current one, in either order. A page without words
    // leaves the selection as it was.
    const int first = words->WordNear(m_Drag->from);
    const int last = words->WordNear(m_Drag->to);
    if (first >= 0)
        SelectText(m_Drag->page, std::move(words), first, last);
    // A released drag ends here once its words are in, and only then is its text offered.
    if (m_Drag->released) {
        m_Drag.reset();
        OfferPrimarySelection();
    }
}

// Without words yet, the page is kept in m_SelectAllPage and OnPageRead calls this again. A page
// with no words selects nothing.
void PageView::SelectPage(int page) {
    m_SelectAllPage = -1;
    std::shared_ptr<const PageWords> words = m_Contents->Words(page);
    if (!words) {
        m_SelectAllPage = page;
        ReadAround(page);
        return;
    }
    if (words->count() > 0) {
        const int last = words->count() - 1;
        SelectText(page, std::move(words), 0, last);
        OfferPrimarySelection();
    }
}

void PageView::selectAll() {
    if (m_Document)
        SelectPage(m_CurrentPage);
}

void PageView::clearTextSelection() {
    // Also drops a select-all still waiting for words.
    m_SelectAllPage = -1;
    if (!m_TextSelection)
        return;
    m_TextSelection.reset();
    viewport()->update();
    emit textSelectionChanged();
}

QString PageView::selectedText() const {
    if (!m_TextSelection)
        return QString();
    return m_TextSelection->words->Text(m_TextSelection->first, m_TextSelection->last);
}

std::vector<PageView::PageArea> PageView::selectedTextAreas() const {
    std::vector<PageArea> areas;
    if (!m_TextSelection)
        return areas;
    for (const QRectF &rect : m_TextSelection->words->Rects(m_TextSelection->first, m_TextSelection->last))
        areas.push_back({m_TextSelection->page, rect});
    return areas;
}

void PageView::copy() const {
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}
