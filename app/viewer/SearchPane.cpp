/*
 * Runs a text search of the document through a TextSearch and shows its results, one table row per
 * page with matches, while the PageView highlights them. Return in the field starts a full search;
 * the search's begin, page and end signals refill m_Results and the table row by row and set the
 * count text. Selecting a row highlights all matches of that page and makes one of them current,
 * and next/previous step through m_Match and the table's selection. When there are no result rows,
 * next/previous ask TextSearch::findFrom for a single match instead, keeping its number in
 * m_Stepping and queueing further steps in m_WaitingSteps until OnFindMatch brings the answer.
 */
#include "viewer/SearchPane.h"

#include "controls/DataCellView.h"
#include "platform/LocalizedString.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The snippet with the match count below it, and the page label.
enum Column { kSnippetColumn, kPageColumn };
// Room beside the page label.
constexpr int kPagePadding = 12;

// A row whose children are placed by hand each time it changes size.
class PlacedRow : public QWidget {
public:
    // The row has no layout; `place` is called on every resize to set its children's geometry by
    // hand.
    PlacedRow(QWidget *parent, std::function<void()> place) : QWidget(parent), m_Place(std::move(place)) {}
    // Width 0 leaves the width to the pane's layout. The height is that of the tallest direct
    // child, so the checkbox, the count label and the next/previous control all fit; the arrow
    // buttons inside the control count only through the control's own hint.
    QSize sizeHint() const override {
        int height = 0;
        for (const QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            height = std::max(height, child->sizeHint().height());
        return {0, height};
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_Place(); }

private:
    std::function<void()> m_Place;
};

} // namespace

SearchPane::SearchPane(PageView *pageView, QWidget *parent) : QWidget(parent), m_PageView(pageView) {
    m_Field = new QLineEdit(this);
    m_Field->setObjectName(QStringLiteral("searchFieldView"));
    m_Field->setPlaceholderText(LocalizedString("SearchPlaceholder"));
    m_Field->setClearButtonEnabled(true);
    m_IgnoreCase = new QCheckBox(LocalizedString("IgnoreCaseTitle"), this);
    m_IgnoreCase->setObjectName(QStringLiteral("ignoreCaseCheckbox"));
    // A small control, so it fits left of the count text.
    QFont small = m_IgnoreCase->font();
    // The checkbox and the count label share a font at 0.85 of the checkbox's usual point size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_IgnoreCase->setFont(small);
    m_IgnoreCase->setChecked(true);
    // The row calls recalculateFoundNumberTextField on each resize; the row is a child of the
    // pane, so the captured pane outlives it.
    m_CountRow = new PlacedRow(this, [this] { recalculateFoundNumberTextField(); });
    // Moved into the count row so it is placed by hand together with the count label and the
    // control.
    m_IgnoreCase->setParent(m_CountRow);
    m_Found = new QLabel(m_CountRow);
    m_Found->setObjectName(QStringLiteral("searchFoundTextField"));
    // As small as the checkbox, so "Found on 36 pages" fits beside it at the usual sidebar width.
    m_Found->setFont(small);
    m_NextPrevious = new QWidget(m_CountRow);
    m_NextPrevious->setObjectName(QStringLiteral("nextPreviousSegOutlet"));
    m_Previous = new QToolButton(m_NextPrevious);
    m_Previous->setArrowType(Qt::UpArrow);
    m_Previous->setToolTip(LocalizedString("FindPreviousTitle"));
    m_Next = new QToolButton(m_NextPrevious);
    m_Next->setArrowType(Qt::DownArrow);
    m_Next->setToolTip(LocalizedString("FindNextTitle"));
    auto *segments = new QHBoxLayout(m_NextPrevious);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    segments->addWidget(m_Previous);
    segments->addWidget(m_Next);
    // Stays hidden until a search finds a page or ends. recalculateFoundNumberTextField checks
    // whether it is hidden to decide where the count text may end.
    m_NextPrevious->hide();

    // Two columns: the snippet with its match count, and the page label.
    m_Table = new QTableWidget(0, 2, this);
    m_Table->setObjectName(QStringLiteral("searchResultsTable"));
    m_Table->horizontalHeader()->hide();
    m_Table->verticalHeader()->hide();
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_Table->setShowGrid(false);
    m_Table->setWordWrap(false);
    m_Table->horizontalHeader()->setSectionResizeMode(kSnippetColumn, QHeaderView::Stretch);
    // The snippet cell carries its HTML and count text in DataCellView's roles (set in AddRow) for
    // this delegate.
    m_Table->setItemDelegate(new DataCellView(m_Table));
    // The page column grows to its widest label as rows arrive (AddRow), without measuring every row again.
    m_Table->horizontalHeader()->setSectionResizeMode(kPageColumn, QHeaderView::Fixed);
    m_Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // All rows share one fixed height taken from DataCellView::RowHeight for the table's font.
    m_Table->verticalHeader()->setDefaultSectionSize(DataCellView::RowHeight(m_Table->fontMetrics()));
    // The message sits on the table's viewport, at its top with a stretch below, so it shows
    // inside the empty table.
    m_NotFound = new QLabel(m_Table->viewport());
    m_NotFound->setObjectName(QStringLiteral("searchNotFoundMessage"));
    m_NotFound->setAlignment(Qt::AlignCenter);
    m_NotFound->setWordWrap(true);
    m_NotFound->hide();
    auto *message = new QVBoxLayout(m_Table->viewport());
    message->addWidget(m_NotFound);
    message->addStretch();

    // The search field is as wide as the pane less 10; the count row spans the pane.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(5, 0, 5, 0);
    fieldRow->addWidget(m_Field);
    layout->addLayout(fieldRow);
    layout->addWidget(m_CountRow);
    auto *tableRow = new QVBoxLayout;
    tableRow->setContentsMargins(5, 0, 5, 0);
    tableRow->addWidget(m_Table);
    layout->addLayout(tableRow, 1);

    // Only Return searches. A text change starts doSearch only when the field becomes empty, and
    // that clears the results and the marks.
    connect(m_Field, &QLineEdit::returnPressed, this, &SearchPane::doSearch);
    connect(m_Field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            doSearch();
    });
    // A selected row, whether picked by a click, by OnFindPage or by Step, highlights that page's
    // matches.
    connect(m_Table, &QTableWidget::itemSelectionChanged, this, &SearchPane::SelectionChanged);
    // With an empty field the arrows do nothing, so they never start a search for empty text.
    connect(m_Next, &QToolButton::clicked, this, [this] {
        if (!m_Field->text().isEmpty())
            findNext();
    });
    connect(m_Previous, &QToolButton::clicked, this, [this] {
        if (!m_Field->text().isEmpty())
            findPrevious();
    });
    connect(&m_Search, &TextSearch::didBeginFind, this, &SearchPane::OnBeginFind);
    connect(&m_Search, &TextSearch::didFindPage, this, &SearchPane::OnFindPage);
    connect(&m_Search, &TextSearch::didEndFind, this, &SearchPane::OnEndFind);
    connect(&m_Search, &TextSearch::didFindMatch, this, &SearchPane::OnFindMatch);
    connect(&m_Search, &TextSearch::didNotStart, this, &SearchPane::OnNotStarted);
}

QString SearchPane::foundText() const {
    return m_Found->text();
}

void SearchPane::setDocument(const QString &pdfPath) {
    // Forgetting the match being looked for first means OnFindMatch ignores an answer about the
    // old document.
    DropSteps();
    m_Search.setDocument(pdfPath);
    ClearResults();
    m_Found->clear();
    m_NextPrevious->hide();
}

void SearchPane::ClearResults() {
    // m_Match goes back to -1 and the page column to width 0, so AddRow widens the column again
    // from nothing.
    m_NotFound->hide();
    m_Results.clear();
    m_Match = -1;
    m_Table->setRowCount(0);
    m_Table->setColumnWidth(kPageColumn, 0);
}

void SearchPane::cancelFind() {
    DropSteps();
    m_Search.cancelFind();
}

void SearchPane::DropSteps() {
    // With m_Stepping cleared, OnFindMatch drops the answer of that search, since its number no
    // longer matches.
    m_Stepping.reset();
    m_WaitingSteps.clear();
}

void SearchPane::doSearch() {
    // A running search or pending match lookup is cancelled first, whether the field is empty or
    // not.
    cancelFind();
    const QString text = m_Field->text();
    if (text.isEmpty()) {
        ClearResults();
        m_Found->clear();
        m_NextPrevious->hide();
        m_PageView->setCurrentSelection(std::nullopt);
        m_PageView->setHighlightedSelections({});
        return;
    }
    // Kept in compatibility decomposition (NFKD), the same form TextSearch::Begin gives the job's
    // text, so SnippetHTML bolds the same text the snippets were cut around.
    m_SearchedText = text.normalized(QString::NormalizationForm_KD);
    m_Search.beginFind(text, m_IgnoreCase->isChecked());
}

void SearchPane::OnBeginFind(quint64) {
    // The marks of the search before go, found or not.
    ClearResults();
    m_PageView->setCurrentSelection(std::nullopt);
    m_PageView->setHighlightedSelections({});
}

// Example: page text "a  Cat cat" becomes "a Cat cat"; with text "cat" the first find is at 2,
// giving "a <b>Cat</b>" and from 5, then at 6 giving " <b>cat</b>" and from 9; the empty tail
// follows. Every piece is HTML-escaped, and white-space:pre keeps the spaces as they are.
QString SearchPane::SnippetHTML(const QString &pageText, const QString &text) {
    const QString snippet = pageText.simplified();
    QString html;
    qsizetype from = 0;
    // An empty text would be found at `from` every time without advancing, so it skips the loop
    // and the whole snippet is returned unbolded.
    while (!text.isEmpty()) {
        const qsizetype at = snippet.indexOf(text, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        html += snippet.mid(from, at - from).toHtmlEscaped() + QStringLiteral("<b>") +
                snippet.mid(at, text.size()).toHtmlEscaped() + QStringLiteral("</b>");
        from = at + text.size();
    }
    return QStringLiteral("<span style=\"white-space:pre\">") + html + snippet.mid(from).toHtmlEscaped() +
           QStringLiteral("</span>");
}

void SearchPane::AddRow(const PageMatches &matches) {
    // The row is appended, so table rows stay in the order of m_Results; OnFindPage pushes to
    // m_Results just before.
    const int row = m_Table->rowCount();
    m_Table->insertRow(row);
    auto *snippet = new QTableWidgetItem;
    snippet->setData(DataCellView::kHTMLRole, SnippetHTML(matches.snippet, m_SearchedText));
    snippet->setToolTip(matches.snippet.simplified());
    const qsizetype count = matches.matches.size();
    snippet->setData(DataCellView::kCountRole,
                     (count == 1 ? QStringLiteral("%1 Match") : QStringLiteral("%1 Matches")).arg(count));
    m_Table->setItem(row, kSnippetColumn, snippet);
    const QString page = QStringLiteral("Page %1").arg(matches.pageLabel);
    m_Table->setItem(row, kPageColumn, new QTableWidgetItem(page));
    // The page column only widens: after "Page 9" a "Page 10" row widens it, and it shrinks only
    // when ClearResults sets it back to 0.
    const int width = m_Table->fontMetrics().horizontalAdvance(page) + kPagePadding;
    if (width > m_Table->columnWidth(kPageColumn))
        m_Table->setColumnWidth(kPageColumn, width);
}

void SearchPane::OnFindPage(quint64, const PageMatches &matches) {
    m_Results.push_back(matches);
    AddRow(matches);
    const int pages = int(m_Results.size());
    // For the first page, selecting row 0 fires SelectionChanged, which highlights its matches and
    // makes the first one current. The control appears then, so the count text is placed again to
    // end left of it; later pages only update the count.
    if (pages == 1) {
        m_Table->selectRow(0);
        m_Found->setText(LocalizedString("SearchFoundPageTitle").arg(pages));
        m_NextPrevious->show();
        m_NextPrevious->setEnabled(true);
        recalculateFoundNumberTextField();
    } else {
        m_Found->setText(LocalizedString("SearchFoundPagesTitle").arg(pages));
    }
}

void SearchPane::OnEndFind(quint64) {
    // Once the search ends, the control stays shown but is disabled when no page matched, and the
    // message in the table appears only then.
    const int pages = int(m_Results.size());
    m_Found->setText(pages ? LocalizedString("SearchFoundPagesTitle").arg(pages)
                           : LocalizedString("SearchNotFoundTitle"));
    m_NextPrevious->show();
    m_NextPrevious->setEnabled(pages > 0);
    recalculateFoundNumberTextField();
    m_NotFound->setText(LocalizedString("SearchNoMatchMsg").arg(m_Field->text()));
    m_NotFound->setVisible(pages == 0);
}

void SearchPane::OnNotStarted(quint64 search) {
    // A match looked for from the selection leaves the selection as it is.
    if (search == m_Stepping)
        DropSteps();
    else
        m_PageView->setCurrentSelection(std::nullopt);
    ClearResults();
    m_PageView->setHighlightedSelections({});
    m_Found->setText(LocalizedString("SearchNotStartedTitle"));
    m_NextPrevious->hide();
    recalculateFoundNumberTextField();
    m_NotFound->setText(LocalizedString("SearchNoThreadMsg").arg(m_Field->text()));
    m_NotFound->show();
    emit searchNotStarted();
}

// Example: in a row 260 wide with a control 40 wide, the control goes to x 215 and the count text
// runs from 92 to 210, 118 wide. The checkbox starts at x 5 and is capped at kFoundTextX - 7, so
// it ends by x 90, left of the count text. Everything is centred vertically.
void SearchPane::recalculateFoundNumberTextField() {
    const int height = m_CountRow->height();
    const QSize box = m_IgnoreCase->sizeHint();
    m_IgnoreCase->setGeometry(5, (height - box.height()) / 2, std::min(box.width(), kFoundTextX - 7),
                              box.height());
    const QSize control = m_NextPrevious->sizeHint();
    m_NextPrevious->setGeometry(m_CountRow->width() - 5 - control.width(), (height - control.height()) / 2,
                                control.width(), control.height());
    // With the control hidden, the count text runs to the row's right edge; its width is never
    // below 0.
    const int right = m_NextPrevious->isHidden() ? m_CountRow->width() : m_NextPrevious->x() - 5;
    m_Found->setGeometry(kFoundTextX, 0, std::max(0, right - kFoundTextX), height);
}

void SearchPane::SelectionChanged() {
    const QModelIndexList rows = m_Table->selectionModel()->selectedRows();
    // Ignores an empty selection and any row without an entry in m_Results.
    if (rows.isEmpty() || size_t(rows.front().row()) >= m_Results.size())
        return;
    const int row = rows.front().row();
    const PageMatches &page = m_Results[size_t(row)];
    std::vector<PageView::PageArea> areas;
    for (const QRectF &match : page.matches)
        areas.push_back({page.page, match});
    m_PageView->setHighlightedSelections(std::move(areas));
    // The current match is the first on the page, or the last when Step moved back into this row
    // from the row below, so stepping backwards continues without a jump.
    ShowMatch(row, m_PreviousFind ? int(page.matches.size()) - 1 : 0);
}

void SearchPane::ShowMatch(int row, int match) {
    const PageMatches &page = m_Results[size_t(row)];
    // Pages come from TextSearch::Run only when they have matches, so index 0 and size - 1 are
    // always valid for SelectionChanged's calls.
    m_Match = match;
    m_PageView->setCurrentSelection(PageView::PageArea{page.page, page.matches[match]});
}

// Example: on a row with 3 matches and m_Match 2, a step of +1 gives 3, past the row, so row + 1
// is selected and shows its first match. A step of -1 from 0 selects row - 1 and shows its last.
// At the first or last row nothing changes.
void SearchPane::Step(int direction) {
    const QModelIndexList rows = m_Table->selectionModel()->selectedRows();
    if (rows.isEmpty() || m_Results.empty())
        return;
    const int row = rows.front().row();
    const int match = m_Match + direction;
    if (match >= 0 && match < int(m_Results[size_t(row)].matches.size())) {
        ShowMatch(row, match);
        return;
    }
    const int neighbour = row + direction;
    if (neighbour < 0 || size_t(neighbour) >= m_Results.size())
        return;
    // selectRow emits itemSelectionChanged at once, so SelectionChanged runs inside this call and
    // sees the flag. It is reset afterwards so that a click on a row shows the row's first match.
    m_PreviousFind = direction < 0;
    m_Table->selectRow(neighbour);
    m_Table->scrollToItem(m_Table->item(neighbour, kPageColumn));
    m_PreviousFind = false;
}

void SearchPane::FindFromSelection(bool backwards) {
    const QString text = m_Field->text();
    if (text.isEmpty())
        return;
    std::optional<TextMatch> from;
    // Without a current selection, `from` stays empty and the search starts at the first page, or
    // at the last when backwards.
    if (const std::optional<PageView::PageArea> &selection = m_PageView->currentSelection())
        from = TextMatch{selection->page, selection->rect};
    // The number returned is kept so that OnFindMatch and OnNotStarted can tell this lookup's
    // answer from any other.
    m_Stepping = m_Search.findFrom(text, m_IgnoreCase->isChecked(), from, backwards);
}

void SearchPane::OnFindMatch(quint64 search, const std::optional<TextMatch> &match) {
    // Answers of cancelled or replaced lookups are ignored.
    if (search != m_Stepping)
        return;
    m_Stepping.reset();
    // When nothing was found the current selection stays as it is.
    if (match)
        m_PageView->setCurrentSelection(PageView::PageArea{match->page, match->rect});
    if (!m_WaitingSteps.empty()) {
        const int direction = m_WaitingSteps.front();
        m_WaitingSteps.pop_front();
        // Only one queued step runs here. If it starts another lookup, the remaining steps wait
        // for that one's answer.
        StepOrFind(direction);
    }
}

void SearchPane::findNext() {
    StepOrFind(1);
}

void SearchPane::findPrevious() {
    StepOrFind(-1);
}

void SearchPane::StepOrFind(int direction) {
    // A step asked for while a match is looked for goes on from the match found.
    if (m_Stepping) {
        m_WaitingSteps.push_back(direction);
        return;
    }
    // Stops a full search still running, so the results are those found so far, and stepping uses
    // only them.
    m_Search.cancelFind();
    if (!m_Results.empty())
        Step(direction);
    else
        FindFromSelection(direction < 0);
}
