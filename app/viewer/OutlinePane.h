// The outline tab: the PDF's outline as a tree; a click goes to the entry's page, and the entry of the page
// shown is selected without moving the view.
#pragma once

#include <QTreeWidget>

namespace Poppler {
class Document;
}

class OutlinePane : public QTreeWidget {
    Q_OBJECT

public:
    explicit OutlinePane(QWidget *parent = nullptr);

    // Fills the tree from the document's outline; empty without one or for a locked document.
    void setDocument(const Poppler::Document *document);
    // Selects the entry of the page (0-based): the first entry on it, else the last one before it.
    void updateOutlineSelection(int page);
    // The 0-based page of an entry; -1 without a destination.
    static int PageOfItem(const QTreeWidgetItem *item);

signals:
    void goToPage(int page);

private:
    bool m_IgnoreNotification = false;
    int m_CurrentPage = 0;
};
