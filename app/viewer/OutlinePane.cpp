#include "viewer/OutlinePane.h"

#include <QHeaderView>

#include <poppler-qt6.h>

namespace {

constexpr int kPageRole = Qt::UserRole;
constexpr int kMaximumDepth = 64;

void AddItems(QTreeWidgetItem *parent, QTreeWidget *tree, const QVector<Poppler::OutlineItem> &items,
              int depth) {
    if (depth > kMaximumDepth)
        return;
    for (const Poppler::OutlineItem &entry : items) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entry.name());
        int page = -1;
        if (QSharedPointer<const Poppler::LinkDestination> destination = entry.destination())
            page = destination->pageNumber() - 1;
        item->setData(0, kPageRole, page);
        if (entry.hasChildren())
            AddItems(item, tree, entry.children(), depth + 1);
    }
}

} // namespace

OutlinePane::OutlinePane(QWidget *parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("outlineView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (m_IgnoreNotification)
            return;
        const QList<QTreeWidgetItem *> selected = selectedItems();
        if (!selected.isEmpty() && PageOfItem(selected.front()) >= 0)
            emit goToPage(PageOfItem(selected.front()));
    });
    connect(this, &QTreeWidget::itemExpanded, this, [this] { updateOutlineSelection(m_CurrentPage); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this] { updateOutlineSelection(m_CurrentPage); });
}

int OutlinePane::PageOfItem(const QTreeWidgetItem *item) {
    return item ? item->data(0, kPageRole).toInt() : -1;
}

void OutlinePane::setDocument(const Poppler::Document *document) {
    m_IgnoreNotification = true;
    clear();
    if (document && !document->isLocked())
        AddItems(nullptr, this, document->outline(), 0);
    if (topLevelItemCount() == 1)
        topLevelItem(0)->setExpanded(true);
    m_IgnoreNotification = false;
}

void OutlinePane::updateOutlineSelection(int page) {
    m_CurrentPage = page;
    if (topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (!selected.isEmpty() && PageOfItem(selected.front()) == page)
        return;
    // The rows as shown: expanded entries' children count, collapsed ones' do not.
    QTreeWidgetItem *choice = nullptr;
    QTreeWidgetItem *previous = nullptr;
    for (QTreeWidgetItem *item = topLevelItem(0); item; item = itemBelow(item)) {
        const int itemPage = PageOfItem(item);
        if (itemPage == page) {
            choice = item;
            break;
        }
        if (itemPage > page) {
            choice = previous ? previous : item;
            break;
        }
        previous = item;
    }
    if (!choice)
        return;
    m_IgnoreNotification = true;
    setCurrentItem(choice);
    scrollToItem(choice);
    m_IgnoreNotification = false;
}
