/*
 * Shows a PDF's outline as a tree, filled by an OutlineReader whose sink calls are queued back to
 * this object's thread. setDocument resets the state and starts the reader. EntriesRead builds the
 * tree with every page unknown, and PagesFound fills the places in as they arrive. A selection
 * made by the user emits goToPlace, at once or once its page is found, while
 * updateOutlineSelection selects the entry of the page shown. m_Serial drops calls from a replaced
 * reader, and m_IgnoreNotification keeps selections made here from reaching SelectionChanged.
 */
#include "viewer/OutlinePane.h"

#include "platform/LocalizedString.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {

// Each item's index into m_Items and m_Places.
constexpr int kEntryRole = Qt::UserRole;
// The page of an entry not found yet.
constexpr int kUnknownPage = -2;

} // namespace

OutlinePane::OutlinePane(QWidget *parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("outlineView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::NoFrame);
    m_NotRead = new QLabel(LocalizedString("OutlineNoThreadMsg"), viewport());
    m_NotRead->setObjectName(QStringLiteral("outlineNotReadMessage"));
    m_NotRead->setAlignment(Qt::AlignCenter);
    m_NotRead->setWordWrap(true);
    m_NotRead->hide();
    auto *message = new QVBoxLayout(viewport());
    message->addWidget(m_NotRead);
    message->addStretch();
    connect(this, &QTreeWidget::itemSelectionChanged, this, &OutlinePane::SelectionChanged);
    // Expanding or collapsing changes the rows shown, so the entry for the current page is chosen
    // again.
    connect(this, &QTreeWidget::itemExpanded, this, [this] { updateOutlineSelection(m_CurrentPage); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this] { updateOutlineSelection(m_CurrentPage); });
}

OutlinePane::~OutlinePane() = default;

// Returns -1 for a null item or an index outside m_Places, so a nonnegative result can index
// m_Places.
int OutlinePane::EntryOf(const QTreeWidgetItem *item) const {
    if (!item)
        return -1;
    const int entry = item->data(0, kEntryRole).toInt();
    return entry >= 0 && size_t(entry) < m_Places.size() ? entry : -1;
}

bool OutlinePane::PageKnown(const QTreeWidgetItem *item) const {
    const int entry = EntryOf(item);
    return entry >= 0 && m_Places[size_t(entry)].page != kUnknownPage;
}

int OutlinePane::PageOfItem(const QTreeWidgetItem *item) const {
    return PlaceOfItem(item).page;
}

PagePlace OutlinePane::PlaceOfItem(const QTreeWidgetItem *item) const {
    return PageKnown(item) ? m_Places[size_t(EntryOf(item))] : PagePlace{};
}

void OutlinePane::setDocument(const QString &pdfPath) {
    // The old reader goes first, and the serial rises, so any of its calls already queued find
    // another serial and do nothing.
    m_Reader.reset();
    const quint64 serial = ++m_Serial;
    // Clearing the tree changes the selection; the flag keeps that from emitting goToPlace.
    m_IgnoreNotification = true;
    clear();
    m_IgnoreNotification = false;
    m_Items.clear();
    m_Places.clear();
    m_Unknown = 0;
    m_EntriesRead = false;
    m_Following = -1;
    m_SelectionWaits = false;
    m_NotRead->hide();
    m_NotReadPath.clear();
    if (pdfPath.isEmpty())
        return;
    // The reader's calls come back to this thread, and are dropped once another document replaced it.
    auto onThisThread = [this, serial](auto step) {
        // Posted as a queued call, so each step runs on this object's thread after the sink call
        // returns.
        QMetaObject::invokeMethod(
            this,
            [this, serial, step = std::move(step)]() mutable {
                if (serial == m_Serial)
                    step();
            },
            Qt::QueuedConnection);
    };
    OutlineReader::Sink sink;
    sink.entriesRead = [this, onThisThread](std::vector<OutlineReader::Entry> entries) {
        onThisThread([this, entries = std::move(entries)]() mutable { EntriesRead(std::move(entries)); });
    };
    sink.pagesFound = [this, onThisThread](OutlineReader::Pages pages) {
        onThisThread([this, pages = std::move(pages)] { PagesFound(pages); });
    };
    m_Reader = std::make_unique<OutlineReader>(pdfPath, std::move(sink));
    // A reader that did not start leaves the message shown and the path kept, so that showEvent
    // can try again.
    if (!m_Reader->Started()) {
        m_Reader.reset();
        m_NotReadPath = pdfPath;
        m_NotRead->show();
    }
}

void OutlinePane::showEvent(QShowEvent *event) {
    QTreeWidget::showEvent(event);
    // Each show retries while the outline could not be read; a start that succeeds leaves the path
    // cleared.
    if (!m_NotReadPath.isEmpty())
        setDocument(QString(m_NotReadPath)); // a copy: setDocument clears the member
}

void OutlinePane::EntriesRead(std::vector<OutlineReader::Entry> entries) {
    m_EntriesRead = true;
    // An entry's parent must come earlier in the list, since its item is taken from m_Items as
    // built so far.
    m_Items.resize(entries.size());
    // Every entry starts at kUnknownPage, and m_Unknown is counted down in PagesFound.
    m_Places.assign(entries.size(), PagePlace{kUnknownPage, std::nullopt, std::nullopt});
    m_Unknown = entries.size();
    // The tree is built apart and added in one step.
    QList<QTreeWidgetItem *> top;
    for (size_t entry = 0; entry < entries.size(); ++entry) {
        const int parent = entries[entry].parent;
        auto *item = parent >= 0 ? new QTreeWidgetItem(m_Items[size_t(parent)]) : new QTreeWidgetItem();
        item->setText(0, entries[entry].title);
        item->setData(0, kEntryRole, int(entry));
        m_Items[entry] = item;
        if (parent < 0)
            top.push_back(item);
    }
    m_IgnoreNotification = true;
    addTopLevelItems(top);
    // A single top-level entry is expanded so that its children are visible at once.
    if (topLevelItemCount() == 1)
        topLevelItem(0)->setExpanded(true);
    m_IgnoreNotification = false;
    // The entry of the page shown is chosen once the pages before it are known.
    updateOutlineSelection(m_CurrentPage);
    if (m_Unknown == 0)
        emit outlineComplete();
}

void OutlinePane::PagesFound(const OutlineReader::Pages &pages) {
    for (const auto &[entry, place] : pages) {
        // Out-of-range entries and ones already known are skipped, so an entry reported twice is
        // not counted twice.
        if (entry < 0 || size_t(entry) >= m_Places.size() || m_Places[size_t(entry)].page != kUnknownPage)
            continue;
        m_Places[size_t(entry)] = place;
        --m_Unknown;
    }
    // The entry the user picked before its page was known is followed now, but only if it is still
    // selected and its page is not negative.
    if (m_Following >= 0 && m_Places[size_t(m_Following)].page != kUnknownPage) {
        const int entry = std::exchange(m_Following, -1);
        const QList<QTreeWidgetItem *> selected = selectedItems();
        if (!selected.isEmpty() && EntryOf(selected.front()) == entry && m_Places[size_t(entry)].page >= 0)
            emit goToPlace(m_Places[size_t(entry)]);
    }
    // An automatic selection that stopped at an unknown row is tried again.
    if (m_SelectionWaits)
        updateOutlineSelection(m_CurrentPage);
    if (m_Unknown == 0)
        emit outlineComplete();
}

void OutlinePane::SelectionChanged() {
    if (m_IgnoreNotification)
        return;
    // The entry chosen stands until the page changes.
    m_SelectionWaits = false;
    m_Following = -1;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    if (selected.isEmpty())
        return;
    if (!PageKnown(selected.front())) {
        // Followed once its page is found, which comes next.
        m_Following = EntryOf(selected.front());
        if (m_Reader && m_Following >= 0)
            m_Reader->Prefer(m_Following);
        return;
    }
    if (PageOfItem(selected.front()) >= 0)
        emit goToPlace(PlaceOfItem(selected.front()));
}

void OutlinePane::updateOutlineSelection(int page) {
    m_CurrentPage = page;
    m_SelectionWaits = false;
    if (topLevelItemCount() == 0)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    // A selection already on this page is left alone, so among several entries for one page the
    // user's choice stands.
    if (!selected.isEmpty() && PageKnown(selected.front()) && PageOfItem(selected.front()) == page)
        return;
    // The rows as shown: expanded entries' children count, collapsed ones' do not.
    QTreeWidgetItem *choice = nullptr;
    QTreeWidgetItem *previous = nullptr;
    // With visible rows on pages 0, 4 and 9, page 4 selects the second row and page 6 selects the
    // second too; with rows on 3 and 5, page 2 selects the first.
    for (QTreeWidgetItem *item = topLevelItem(0); item; item = itemBelow(item)) {
        if (!PageKnown(item)) {
            // A row reached before the match whose page is unknown stops the walk; PagesFound
            // retries it.
            m_SelectionWaits = true;
            return;
        }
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
    // Selected with notifications off, so SelectionChanged does not send the view to that place
    // again.
    m_IgnoreNotification = true;
    setCurrentItem(choice);
    scrollToItem(choice);
    m_IgnoreNotification = false;
}
