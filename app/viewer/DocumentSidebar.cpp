#include "viewer/DocumentSidebar.h"

#include "controls/FVImageBrowserView.h"
#include "controls/FVTabBar.h"
#include "controls/ThemeIcon.h"
#include "viewer/OutlinePane.h"
#include "viewer/SearchPane.h"
#include "viewer/ThumbnailModel.h"

#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor kSidebarColor = QColor::fromRgbF(0.894f, 0.913f, 0.933f);

} // namespace

DocumentSidebar::DocumentSidebar(PageView *pageView, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kSidebarColor);
    colours.setColor(QPalette::Base, kSidebarColor);
    setPalette(colours);

    m_TabBar = new FVTabBar(this);
    m_TabBar->setObjectName(QStringLiteral("fileTabBar"));
    struct Tab {
        const char *icon;
        const char *toolTip;
    };
    static const Tab kTabs[] = {{"view-list-tree", "Show the Outline Navigation"},
                                {"view-grid", "Show the Thumbnail Navigation"},
                                {"edit-find", "Show the Search Navigation"}};
    QList<FVTabBarItem *> items;
    for (const Tab &tab : kTabs) {
        FVTabBarItem *item =
            FVTabBarItem::tabBarItemWithIcon(ThemeIcon(QString::fromLatin1(tab.icon)), items.size(), this);
        item->setToolTip(QString::fromLatin1(tab.toolTip));
        items.push_back(item);
    }
    m_TabBar->setTabBarItems(items);

    m_TabView = new QStackedWidget(this);
    m_TabView->setObjectName(QStringLiteral("fileTabView"));
    m_Outline = new OutlinePane(m_TabView);
    m_ThumbnailModel = new ThumbnailModel(this);
    m_Thumbnails = new FVImageBrowserView(m_TabView);
    m_Thumbnails->setObjectName(QStringLiteral("pdfThumbnailView"));
    m_Thumbnails->setModel(m_ThumbnailModel);
    m_Thumbnails->setIntercellSpacing(QSize(40, 0));
    m_Thumbnails->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Thumbnails->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One column of pages as wide as the sidebar: nothing to scroll across.
    m_Thumbnails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Thumbnails->setFrameShape(QFrame::NoFrame);
    m_Search = new SearchPane(pageView, m_TabView);
    m_TabView->addWidget(m_Outline);
    m_TabView->addWidget(m_Thumbnails);
    m_TabView->addWidget(m_Search);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_TabBar);
    layout->addWidget(m_TabView, 1);

    connect(m_TabBar, &FVTabBar::tabViewSelectionHandler, this,
            [this](int phase, FVTabBarItem *, qsizetype index) {
                if (phase == 0)
                    m_TabView->setCurrentIndex(int(index));
            });
    connect(m_Outline, &OutlinePane::goToPlace, this, &DocumentSidebar::goToPlace);
    connect(m_Thumbnails->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = m_Thumbnails->selectionModel()->selectedIndexes();
        if (!selected.isEmpty())
            emit goToPage(selected.back().row());
    });
}

void DocumentSidebar::selectTab(int index) {
    m_TabBar->setSelectedIndex(index);
    m_TabView->setCurrentIndex(index);
}

int DocumentSidebar::selectedTabIdentifier() const {
    return m_TabView->currentIndex() + 1;
}

void DocumentSidebar::selectThumbnail(int page) {
    const QModelIndex index = m_ThumbnailModel->index(page);
    if (!index.isValid())
        return;
    const QModelIndexList selected = m_Thumbnails->selectionModel()->selectedIndexes();
    if (!selected.isEmpty() && selected.back().row() == page)
        return;
    const QSignalBlocker blocker(m_Thumbnails->selectionModel());
    m_Thumbnails->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    m_Thumbnails->scrollTo(index);
    m_Thumbnails->viewport()->update();
}

void DocumentSidebar::revealThumbnail(int page) {
    selectThumbnail(page);
    const QModelIndex index = m_ThumbnailModel->index(page);
    if (index.isValid())
        m_Thumbnails->scrollTo(index);
}

void DocumentSidebar::UpdateCellSize() {
    m_Thumbnails->setCellSize(std::max(width() - 50, 16));
    m_ThumbnailModel->setImageSize(m_Thumbnails->imageFrameSize());
}

void DocumentSidebar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    UpdateCellSize();
    if (event->size().width() != event->oldSize().width())
        emit widthChanged(width());
}
