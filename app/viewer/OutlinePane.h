// The outline tab: the PDF's outline as a tree; a click goes to the place of the entry's destination (its
// page and point), and the entry of the page shown is selected without moving the view. The outline is read
// on a thread of its own: the entries come first, their places as they are found. When the system refuses
// that thread, the tab says the outline could not be read, and asks for the thread again when shown again.
#pragma once

#include "viewer/OutlineReader.h"

#include <QTreeWidget>

class QLabel;

#include <memory>
#include <vector>

class OutlinePane : public QTreeWidget {
    Q_OBJECT

public:
    explicit OutlinePane(QWidget *parent = nullptr);
    ~OutlinePane() override;

    // Fills the tree from the outline of the PDF; empty without one, for a locked PDF or an empty path.
    void setDocument(const QString &pdfPath);
    // Selects the entry of the page (0-based): the first entry on it, else the last one before it. While
    // the pages of the entries before it are not all known, the choice waits for them.
    void updateOutlineSelection(int page);
    // The 0-based page of an entry; -1 without a destination, or while its page is not known yet.
    int PageOfItem(const QTreeWidgetItem *item) const;
    // The place of an entry's destination; page -1 as above.
    PagePlace PlaceOfItem(const QTreeWidgetItem *item) const;
    // True once every entry is listed with its page.
    bool isComplete() const { return m_Reader == nullptr || (m_EntriesRead && m_Unknown == 0); }
    // Shown in place of the entries when the outline could not be read.
    QLabel *notReadMessage() const { return m_NotRead; }

signals:
    void goToPlace(const PagePlace &place);
    // Every entry is listed with its page.
    void outlineComplete();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void EntriesRead(std::vector<OutlineReader::Entry> entries);
    void PagesFound(const OutlineReader::Pages &pages);
    void SelectionChanged();
    // The entry of the item; -1 for none.
    int EntryOf(const QTreeWidgetItem *item) const;
    bool PageKnown(const QTreeWidgetItem *item) const;

    std::unique_ptr<OutlineReader> m_Reader;
    QLabel *m_NotRead;
    // The PDF whose outline could not be read for want of a thread; empty when none.
    QString m_NotReadPath;
    // Tells the reader of the document shown from those replaced.
    quint64 m_Serial = 0;
    bool m_EntriesRead = false;
    std::vector<QTreeWidgetItem *> m_Items; // by entry
    std::vector<PagePlace> m_Places;        // by entry
    size_t m_Unknown = 0;                   // entries whose page is not known yet
    // The entry chosen whose page is not known yet; -1 when none is.
    int m_Following = -1;
    // The selection of the page shown waits for pages not known yet.
    bool m_SelectionWaits = false;
    bool m_IgnoreNotification = false;
    int m_CurrentPage = 0;
};
