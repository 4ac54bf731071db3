// The search pane of the sidebar: the search field, ignore case, one result row per page with matches
// (snippet with the matches in bold, the count, the page label), the count text and next/previous.
#pragma once

#include "viewer/PageView.h"
#include "viewer/TextSearch.h"

#include <QWidget>

#include <deque>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;

class SearchPane : public QWidget {
    Q_OBJECT

public:
    SearchPane(PageView *pageView, QWidget *parent = nullptr);

    // The PDF of the page view; cancels a running search and clears the results.
    void setDocument(const QString &pdfPath);

    QLineEdit *searchField() const { return m_Field; }
    QTableWidget *resultsTable() const { return m_Table; }
    QString foundText() const;
    const std::vector<PageMatches> &searchResults() const { return m_Results; }
    bool isFinding() const { return m_Search.isFinding(); }

    // The search field's action: a new search, or with an empty field clearing everything.
    void doSearch();
    void cancelFind();
    // Cancel the running search, then show the next or previous match: with result rows, stepping to the
    // neighbouring row at the ends of a page (at the ends of the table the selection stays); without
    // rows, the match found from the view's current selection on, when there is one, once the search
    // thread has found it. Asked for meanwhile, the next step goes on from that match.
    void findNext();
    void findPrevious();
    // With the next/previous control shown, the count text runs from x 92 to 5 points left of it.
    void recalculateFoundNumberTextField();
    QLabel *foundTextField() const { return m_Found; }
    // Shown in place of the results when a search found nothing or could not start.
    QLabel *notFoundMessage() const { return m_NotFound; }
    QWidget *nextPreviousControl() const { return m_NextPrevious; }

    static constexpr int kFoundTextX = 92;

    // The snippet, its runs of white space (the page text's layout gaps) made one space, with every
    // occurrence of the text, in any case, in bold; as HTML.
    static QString SnippetHTML(const QString &snippet, const QString &text);

signals:
    // A search or a match looked for could not start; the pane says so.
    void searchNotStarted();

private:
    void OnBeginFind(quint64 search);
    void OnFindPage(quint64 search, const PageMatches &matches);
    void OnEndFind(quint64 search);
    // The search or the match looked for could not start: said in place of the results.
    void OnNotStarted(quint64 search);
    void SelectionChanged();
    void StepOrFind(int direction);
    void Step(int direction);
    // Looks for the match of the field's text after (or before) the view's current selection, from the
    // start (or end) when nothing is selected; the match found becomes the current selection.
    void FindFromSelection(bool backwards);
    void OnFindMatch(quint64 search, const std::optional<TextMatch> &match);
    // Forgets the match looked for and the steps waiting for it.
    void DropSteps();
    void ShowMatch(int row, int match);
    void AddRow(const PageMatches &matches);
    void ClearResults();

    PageView *m_PageView;
    TextSearch m_Search;
    QLineEdit *m_Field;
    QCheckBox *m_IgnoreCase;
    QTableWidget *m_Table;
    QWidget *m_CountRow;
    QLabel *m_Found;
    QLabel *m_NotFound;
    QWidget *m_NextPrevious;
    QToolButton *m_Previous;
    QToolButton *m_Next;
    std::vector<PageMatches> m_Results;
    QString m_SearchedText;
    bool m_PreviousFind = false;
    int m_Match = -1; // the match of the selected row shown
    // The search for the match from the selection under way, and the directions of the steps asked for
    // meanwhile.
    std::optional<quint64> m_Stepping;
    std::deque<int> m_WaitingSteps;
};
