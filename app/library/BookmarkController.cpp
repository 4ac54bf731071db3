/*
 * A bookmarks window together with the Bookmarks menus of document windows, all backed by one
 * bookmark store opened from the info folder. A bookmark's url is the stored file path followed by
 * "pageNo:" and the 1-based page, and its page is read back from that url when it is opened. The
 * add panel is a single dialog that is shown as a sheet on one window at a time and returned to
 * the controller when it closes. Menus and the outline are rebuilt from the store each time they
 * are shown, and the table's rows stay parallel to m_Shown so that a row maps back to its
 * bookmark.
 */
#include "library/BookmarkController.h"

#include "controls/ScreenFit.h"
#include "library/SecurityScopedBookmarks.h"
#include "library/StoreDamageAlert.h"
#include "platform/InfoPlist.h"
#include "platform/LocalizedString.h"
#include "platform/PathText.h"
#include "viewer/DocumentWindow.h"
#include "viewer/DocumentWindowHost.h"
#include "viewer/PageView.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>

namespace {

// The Recent submenu lists at most 15 bookmarks.
constexpr int kRecentCount = 15;
// Outline items carry their kind under this role and, under the next one, the tag text or file id
// they filter by.
constexpr int kOutlineKindRole = Qt::UserRole + 1;
constexpr int kOutlineValueRole = Qt::UserRole + 2;
// The "Tags" and "Files" headers have kind kOutlineGroup, which filterBookmarks treats like All.
enum OutlineKind { kOutlineAll, kOutlineGroup, kOutlineTag, kOutlineFile };

// The 1-based page of a bookmark's url: the number after "No:"; 0 when there is none.
int64_t PageOfURL(const QString &url) {
    // The last "No:" counts, so one inside the path cannot win over the title's:
    // "/x/No:1/a.xpspageNo:12" gives 12. from_chars stops at the first non-digit and leaves 0 when
    // no digit follows.
    const qsizetype at = url.lastIndexOf(QStringLiteral("No:"));
    if (at < 0)
        return 0;
    const QByteArray digits = url.mid(at + 3).toLatin1();
    int64_t page = 0;
    std::from_chars(digits.constData(), digits.constData() + digits.size(), page);
    return page;
}

// A title as a menu shows it: "&" kept as it is (not a shortcut mark), a long one shortened in the middle.
QString MenuText(const QString &title) {
    // Newlines become spaces, then a title wider than 480 pixels in the default font loses its
    // middle.
    const QString shown = QFontMetrics(QFont()).elidedText(
        QString(title).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideMiddle, 480);
    // "&" is doubled after eliding, so eliding cannot split a doubled pair.
    return QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A read-only cell with the full text as its tooltip, since a narrow column may cut the text.
QTableWidgetItem *Cell(const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

} // namespace

BookmarkController::BookmarkController(DocumentWindowHost *windows, QWidget *parent)
    : QWidget(parent, Qt::Window), m_Windows(windows) {
    setObjectName(QStringLiteral("BookmarksWindow"));
    setWindowTitle(LocalizedString("BookmarksWindowTitle"));
    // The store is purged here when it opens and again on every close (closeEvent).
    m_Store.Open(InfoFolder() / "Bookmarks.sqlite");
    m_Store.purge();
    BuildWindow();
    BuildAddPanel();
}

BookmarkController::~BookmarkController() = default;

void BookmarkController::BuildWindow() {
    resize(SizeFittingScreen(this, QSize(860, 480)));
    m_TocView = new QTreeWidget(this);
    m_TocView->setObjectName(QStringLiteral("tocView"));
    m_TocView->setHeaderHidden(true);
    m_Table = new QTableWidget(0, 4, this);
    m_Table->setObjectName(QStringLiteral("bookmarkTable"));
    m_Table->setHorizontalHeaderLabels({LocalizedString("BookmarkTitleColumn"), LocalizedString("TagsColumn"),
                                        LocalizedString("FileColumn"), LocalizedString("CreatedColumn")});
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The last column, the creation time, takes whatever width is left.
    m_Table->horizontalHeader()->setStretchLastSection(true);
    m_Table->verticalHeader()->hide();
    m_Table->setColumnWidth(0, 220);
    m_Table->setColumnWidth(1, 140);
    m_Table->setColumnWidth(2, 180);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_TocView);
    splitter->addWidget(m_Table);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 660});
    auto *removeButton = new QPushButton(LocalizedString("RemoveButtonTitle"), this);
    removeButton->setObjectName(QStringLiteral("removeBookmarkButton"));
    auto *openButton = new QPushButton(LocalizedString("OpenBookmarkButton"), this);
    openButton->setObjectName(QStringLiteral("openBookmarkButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(openButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // Choosing an outline item refills the table with that item's bookmarks.
    connect(m_TocView, &QTreeWidget::itemSelectionChanged, this, &BookmarkController::filterBookmarks);
    connect(removeButton, &QPushButton::clicked, this, &BookmarkController::remove);
    // The current row indexes m_Shown; the bounds check also covers -1, when no row is current.
    auto openSelected = [this] {
        const int row = m_Table->currentRow();
        if (row >= 0 && size_t(row) < m_Shown.size())
            openBookmark(m_Shown[size_t(row)].url);
    };
    connect(openButton, &QPushButton::clicked, this, openSelected);
    connect(m_Table, &QTableWidget::cellDoubleClicked, this, openSelected);
}

void BookmarkController::BuildAddPanel() {
    // Built once and reused. It stays parented to the controller except while showAddBookmark has
    // it on a window.
    m_AddPanel = new QDialog(this);
    m_AddPanel->setObjectName(QStringLiteral("addPanel"));
    m_AddPanel->setWindowTitle(LocalizedString("AddBookmarkTitle"));
    m_TitleField = new QLineEdit(m_AddPanel);
    m_TitleField->setObjectName(QStringLiteral("titleField"));
    // 1 << 20 is 1,048,576 characters, well above QLineEdit's default limit.
    m_TitleField->setMaxLength(1 << 20);
    m_TagField = new QLineEdit(m_AddPanel);
    m_TagField->setObjectName(QStringLiteral("tagField"));
    m_TagField->setMaxLength(1 << 20);
    m_TagField->setPlaceholderText(LocalizedString("TagsPlaceholder"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_AddPanel);
    buttons->button(QDialogButtonBox::Ok)->setText(LocalizedString("AddBookmarkButton"));
    auto *form = new QFormLayout(m_AddPanel);
    form->addRow(LocalizedString("BookmarkTitleLabel"), m_TitleField);
    form->addRow(LocalizedString("BookmarkTagsLabel"), m_TagField);
    form->addRow(buttons);
    m_AddPanel->resize(420, m_AddPanel->sizeHint().height());
    connect(buttons, &QDialogButtonBox::accepted, m_AddPanel, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, m_AddPanel, &QDialog::reject);
    // Ok, Cancel and closing the panel all end here. m_AddingFor is cleared before the handler
    // runs, and only Accepted counts as 1.
    connect(m_AddPanel, &QDialog::finished, this, [this](int result) {
        DocumentWindow *window = m_AddingFor;
        m_AddingFor = nullptr;
        addBookmarkDidEnd(result == QDialog::Accepted ? 1 : 0, window);
    });
}

// Empty without a window or a shown document; otherwise "pageNo:" and the 1-based page, so page 3
// gives "pageNo:3", which is both the default title and the url's tail.
QString BookmarkController::currentTitle(DocumentWindow *window) {
    if (!window || !window->pageView()->hasDocument())
        return {};
    return QStringLiteral("pageNo:%1").arg(window->document().currPageIndex);
}

QString BookmarkController::currentURL(DocumentWindow *window) {
    const QString title = currentTitle(window);
    // The path as it is kept, so that names told apart only by bytes that are no UTF-8 stay apart.
    return title.isEmpty() ? QString() : PathStoreText(window->document().filePath()) + title;
}

// The same title after the file name alone rather than the whole path; the store gets it next to
// the full-path url.
QString BookmarkController::FormerURL(DocumentWindow *window) {
    const QString title = currentTitle(window);
    return title.isEmpty() ? QString() : PathStoreText(window->document().filePath().filename()) + title;
}

void BookmarkController::showAddBookmark(DocumentWindow *window) {
    // Nothing happens when no page is shown or the panel is already open for some window, so only
    // one add runs at a time.
    if (!window || currentURL(window).isEmpty() || m_AddPanel->isVisible())
        return;
    // The damaged-store alert shows at most once per controller.
    ReportDamagedStore();
    m_AddingFor = window;
    m_TitleField->setText(currentTitle(window));
    m_TitleField->selectAll();
    m_TitleField->setFocus();
    // The title is always reset, but an existing bookmark of the same page brings its tags in.
    const std::optional<XPSBookmark> existing =
        m_Store.BookmarkOfPage(currentURL(window), FormerURL(window), window->document().filePath());
    m_TagField->setText(existing ? m_Store.tagsString(existing->id) : QString());
    // A sheet: modal to the document's window only.
    m_AddPanel->setParent(window, Qt::Dialog);
    m_AddPanel->setWindowModality(Qt::WindowModal);
    m_AddPanel->open();
}

void BookmarkController::addBookmarkDidEnd(int returnCode, DocumentWindow *window) {
    // Moving the panel back under the controller keeps it from being deleted along with a window
    // that closes later.
    if (m_AddPanel->parent() != this)
        m_AddPanel->setParent(this, Qt::Dialog);
    if (returnCode == 0 || !window)
        return;
    // The url is taken again at acceptance, so the page that counts is the one current when the
    // panel closes.
    const QString url = currentURL(window);
    if (url.isEmpty())
        return;
    const Document &document = window->document();
    const std::filesystem::path &path = document.filePath();
    // A security-scoped bookmark for the file is added only when the store accepted the bookmark.
    if (m_Store.AddBookmark(url, m_TitleField->text(), path, document.docTitle(), m_TagField->text(),
                            FormerURL(window)))
        AddSecurityScopedBookmark(path, kBookmarkURLFileName);
}

QMenu *BookmarkController::CreateBookmarksMenu(DocumentWindow *window, QWidget *parent) {
    auto *menu = new QMenu(LocalizedString("BookmarksMenu"), parent ? parent : window);
    menu->setObjectName(QStringLiteral("bookmarkMenuBar"));
    // The QPointer becomes null if the window is destroyed; showAddBookmark then returns and
    // currentURL gives an empty url.
    QPointer<DocumentWindow> target = window;
    QAction *add = menu->addAction(LocalizedString("AddBookmarkTitle"), this,
                                   [this, target] { showAddBookmark(target); });
    add->setObjectName(QStringLiteral("AddBookmark"));
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    add->setEnabled(window != nullptr);
    QAction *manage =
        menu->addAction(LocalizedString("ManageBookmarksTitle"), this, &BookmarkController::showWindow);
    manage->setObjectName(QStringLiteral("ManageBookmarks"));
    menu->addSeparator();
    // Each submenu refills itself from the store every time it is about to show.
    auto submenu = [this, menu](const char *key, const char *name,
                                void (BookmarkController::*fill)(QMenu *)) {
        QMenu *sub = menu->addMenu(LocalizedString(key));
        sub->setObjectName(QString::fromLatin1(name));
        connect(sub, &QMenu::aboutToShow, this, [this, sub, fill] { (this->*fill)(sub); });
    };
    submenu("RecentBookmarksMenu", "bookmarkMenu", &BookmarkController::menuNeedsUpdate);
    submenu("BookmarksByTagMenu", "groupByTagsMenu", &BookmarkController::groupByTagsMenuNeedsUpdate);
    submenu("BookmarksByFileMenu", "groupByFilesMenu", &BookmarkController::groupByFilesMenuNeedsUpdate);
    // Each time the menu opens, Add is enabled only while the window shows a page.
    connect(menu, &QMenu::aboutToShow, this,
            [add, target] { add->setEnabled(!currentURL(target).isEmpty()); });
    return menu;
}

void BookmarkController::AddBookmarkItems(QMenu *menu, const std::vector<XPSBookmark> &bookmarks) {
    for (const XPSBookmark &bookmark : bookmarks) {
        QAction *item = menu->addAction(MenuText(bookmark.title));
        item->setToolTip(bookmark.title);
        item->setData(bookmark.url);
        // An item is disabled when its bookmark has no file (id 0) or that file is marked invalid.
        item->setEnabled(bookmark.file.id != 0 && bookmark.file.isValid);
        const QString url = bookmark.url;
        connect(item, &QAction::triggered, this, [this, url] { openBookmark(url); });
    }
}

// A menu left without actions gets a single disabled "(Empty)" item.
void BookmarkController::FinishMenu(QMenu *menu) {
    if (!menu->actions().isEmpty())
        return;
    menu->addAction(LocalizedString("(Empty)"))->setEnabled(false);
}

void BookmarkController::menuNeedsUpdate(QMenu *menu) {
    menu->clear();
    AddBookmarkItems(menu, m_Store.RecentBookmarks(kRecentCount));
    FinishMenu(menu);
}

// One group per tag that has at least one bookmark, keyed by the tag text and without a tooltip.
std::vector<BookmarkController::BookmarkGroup> BookmarkController::TagGroups() {
    std::vector<BookmarkGroup> groups;
    for (const XPSTag &tag : m_Store.allTags()) {
        std::vector<XPSBookmark> bookmarks = m_Store.BookmarksWithTag(tag.tag);
        if (!bookmarks.empty())
            groups.push_back(BookmarkGroup{tag.tag, tag.tag, QString(), std::move(bookmarks)});
    }
    return groups;
}

// One group per file that has bookmarks, keyed by the file id and with the file's path as its
// tooltip.
std::vector<BookmarkController::BookmarkGroup> BookmarkController::FileGroups() {
    std::vector<BookmarkGroup> groups;
    for (const XPSFile &file : m_Store.allFiles()) {
        std::vector<XPSBookmark> bookmarks = m_Store.BookmarksOfFile(file.id);
        if (!bookmarks.empty())
            groups.push_back(
                BookmarkGroup{file.title, qlonglong(file.id), PathText(file.path), std::move(bookmarks)});
    }
    return groups;
}

// Each group becomes a submenu under the group's title, holding that group's bookmarks.
void BookmarkController::FillGroupedMenu(QMenu *menu, const std::vector<BookmarkGroup> &groups) {
    menu->clear();
    for (const BookmarkGroup &group : groups)
        AddBookmarkItems(menu->addMenu(MenuText(group.title)), group.bookmarks);
    FinishMenu(menu);
}

void BookmarkController::groupByTagsMenuNeedsUpdate(QMenu *menu) {
    FillGroupedMenu(menu, TagGroups());
}

void BookmarkController::groupByFilesMenuNeedsUpdate(QMenu *menu) {
    FillGroupedMenu(menu, FileGroups());
}

DocumentWindow *BookmarkController::openBookmark(const QString &url) {
    // Returns nullptr for an unknown url or a bookmark with no file.
    const std::optional<XPSBookmark> bookmark = m_Store.bookmarkByURL(url);
    if (!bookmark || bookmark->file.id == 0)
        return nullptr;
    // The security-scoped path is preferred; the stored path is used when it resolves to nothing.
    std::filesystem::path path = ResolveSecurityScopedBookmark(bookmark->file.path, kBookmarkURLFileName);
    if (path.empty())
        path = bookmark->file.path;
    std::error_code error;
    // A path that is missing, is not a regular file or cannot be checked gets the missing-file
    // alert instead of opening.
    if (!std::filesystem::is_regular_file(path, error)) {
        if (m_MissingFile)
            m_MissingFile->close();
        m_MissingFile = new QMessageBox(QMessageBox::Warning, QStringLiteral("Folivo"),
                                        LocalizedString("BookmarkFileMissingTitle").arg(bookmark->file.title),
                                        QMessageBox::NoButton, isVisible() ? this : nullptr);
        m_MissingFile->setObjectName(QStringLiteral("BookmarkFileMissingAlert"));
        m_MissingFile->setInformativeText(
            LocalizedString("BookmarkFileMissingMsg").arg(PathText(bookmark->file.path)));
        QPushButton *removeButton =
            m_MissingFile->addButton(LocalizedString("RemoveBookmarkButton"), QMessageBox::AcceptRole);
        m_MissingFile->addButton(LocalizedString("KeepBookmarkButton"), QMessageBox::RejectRole);
        m_MissingFile->setDefaultButton(removeButton);
        m_MissingFile->setAttribute(Qt::WA_DeleteOnClose);
        // A copy of the bookmark, so the Remove button can still act on it after the store has
        // changed.
        const XPSBookmark gone = *bookmark;
        connect(m_MissingFile, &QMessageBox::buttonClicked, this,
                [this, removeButton, gone](QAbstractButton *b) {
                    if (b == removeButton)
                        RemoveBookmarks({gone});
                });
        m_MissingFile->open();
        return nullptr;
    }
    // Without a window host no window opens, and nullptr is returned.
    DocumentWindow *window = m_Windows ? m_Windows->OpenFile(path) : nullptr;
    const int64_t page = PageOfURL(bookmark->url);
    // The document's page is set even while the view has no document; the view moves only once it
    // has one. Bookmarks are 1-based and the view is 0-based, so page 12 goes to index 11.
    if (window && page > 0) {
        window->document().currPageIndex = page;
        if (window->pageView()->hasDocument())
            window->pageView()->goToPage(int(page - 1));
    }
    return window;
}

void BookmarkController::showWindow() {
    // The outline and table are rebuilt from the store on every show.
    setupDataSource();
    show();
    raise();
    activateWindow();
    ReportDamagedStore();
}

void BookmarkController::ReportDamagedStore() {
    // Reports only when the store has trouble and no report has been made yet.
    if (!m_Store.trouble() || m_DamageReported)
        return;
    m_DamageReported = true;
    ShowStoreTroubleAlert(this, LocalizedString("BookmarksDamagedTitle"), m_Store.trouble(),
                          QStringLiteral("BookmarksDamagedAlert"));
}

void BookmarkController::setupDataSource() {
    // Blocking signals keeps clearing and refilling the outline from calling filterBookmarks on
    // every change; that is why the table is filled with all bookmarks explicitly at the end.
    const QSignalBlocker blocker(m_TocView);
    m_TocView->clear();
    auto *all = new QTreeWidgetItem(m_TocView, {LocalizedString("All")});
    all->setData(0, kOutlineKindRole, int(kOutlineAll));
    auto group = [this](const char *key, OutlineKind kind, const std::vector<BookmarkGroup> &groups) {
        auto *parent = new QTreeWidgetItem(m_TocView, {LocalizedString(key)});
        parent->setData(0, kOutlineKindRole, int(kOutlineGroup));
        for (const BookmarkGroup &member : groups) {
            auto *item = new QTreeWidgetItem(parent, {member.title});
            item->setData(0, kOutlineKindRole, int(kind));
            item->setData(0, kOutlineValueRole, member.key);
            item->setToolTip(0, member.toolTip);
        }
    };
    group("Tags", kOutlineTag, TagGroups());
    group("Files", kOutlineFile, FileGroups());
    m_TocView->expandAll();
    m_TocView->setCurrentItem(all);
    FillTable(m_Store.AllBookmarks());
}

void BookmarkController::filterBookmarks() {
    // Only the first selected item counts, and an empty selection leaves the table as it is.
    const QList<QTreeWidgetItem *> selected = m_TocView->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem *item = selected.first();
    switch (item->data(0, kOutlineKindRole).toInt()) {
    case kOutlineTag:
        FillTable(m_Store.BookmarksWithTag(item->data(0, kOutlineValueRole).toString()));
        break;
    case kOutlineFile:
        FillTable(m_Store.BookmarksOfFile(item->data(0, kOutlineValueRole).toLongLong()));
        break;
    default:
        FillTable(m_Store.AllBookmarks());
        break;
    }
}

void BookmarkController::FillTable(std::vector<XPSBookmark> bookmarks) {
    // m_Shown takes the list so that table row n is m_Shown[n], which opening and removing rely
    // on.
    m_Shown = std::move(bookmarks);
    m_Table->setRowCount(int(m_Shown.size()));
    const QLocale locale;
    for (size_t row = 0; row < m_Shown.size(); ++row) {
        const XPSBookmark &bookmark = m_Shown[row];
        m_Table->setItem(int(row), 0, Cell(bookmark.title));
        m_Table->setItem(int(row), 1, Cell(m_Store.tagsString(bookmark.id)));
        QTableWidgetItem *file = Cell(bookmark.file.title);
        file->setToolTip(PathText(bookmark.file.path));
        // A bookmark whose file is marked invalid shows its file name in gray.
        if (!bookmark.file.isValid)
            file->setForeground(Qt::gray);
        m_Table->setItem(int(row), 2, file);
        // The creation time is shown in local time, in the locale's short format.
        m_Table->setItem(int(row), 3,
                         Cell(locale.toString(bookmark.createdAt.toLocalTime(), QLocale::ShortFormat)));
    }
}

void BookmarkController::remove() {
    std::vector<XPSBookmark> selected;
    // Selected rows are mapped back through m_Shown; a row past its end is skipped.
    for (const QModelIndex &index : m_Table->selectionModel()->selectedRows())
        if (size_t(index.row()) < m_Shown.size())
            selected.push_back(m_Shown[size_t(index.row())]);
    RemoveBookmarks(selected);
}

void BookmarkController::RemoveBookmarks(const std::vector<XPSBookmark> &bookmarks) {
    for (const XPSBookmark &bookmark : bookmarks) {
        // A bookmark the store fails to remove keeps its security-scoped bookmark.
        if (!m_Store.RemoveBookmark(bookmark.id))
            continue;
        if (bookmark.file.id != 0)
            RemoveSecurityScopedBookmark(bookmark.file.path, kBookmarkURLFileName);
    }
    // The window is rebuilt only while it is visible; showWindow rebuilds it anyway when it is
    // next shown.
    if (isVisible())
        setupDataSource();
}

void BookmarkController::closeEvent(QCloseEvent *event) {
    m_Store.purge();
    QWidget::closeEvent(event);
}
