/*
 * The document window ties one Document to its views. Its page area is a stack of the page view
 * and a message label, and which one is current tells a shown PDF from a failure. ShowFileRead
 * titles the window, follows the file and restores the viewer's state, and StartShowing then
 * starts the viewing conversion and shows the window. A converted PDF may be opened by
 * ReadConvertedPDF and handed over through m_Read under m_ReadLock, and DisplayConvertedXPSFile
 * shows it. The conversionFinished handler runs what waited for the conversion's end: a pending
 * close, a pending follow, and a step deferred by ReloadFirst.
 */
#include "viewer/DocumentWindow.h"

#include "controls/CustomAlert.h"
#include "controls/DesktopAddress.h"
#include "controls/FVValidatedViewToolbar.h"
#include "controls/ScreenFit.h"
#include "core/ConversionSettings.h"
#include "core/XPSFileTypes.h"
#include "platform/LocalizedString.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "viewer/ConversionPanel.h"
#include "viewer/DocumentToolbar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/OpenedPDF.h"
#include "viewer/PageView.h"
#include "viewer/ProgressSheet.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QUrl>

#include <cmath>
#include <system_error>

namespace {

// User default: the destination folder of the last conversion started.
constexpr char kLastDestinationFolderKey[] = "LastDestinationFolder";

// path::extension keeps the leading dot, so "a.xps" gives ".xps" and "xps" is tested; a name with
// no extension, or one ending in a bare dot, is never an XPS name.
bool IsXPSFileName(const std::filesystem::path &path) {
    const std::string extension = path.extension().string();
    return extension.size() > 1 && IsXPSFileExtension(extension.substr(1));
}

// The image commands share one set of options: each opens with what the one used last left.
ConversionCommand OptionsKey(ConversionCommand command) {
    return command == ConversionCommand::ExtractImages ? ConversionCommand::ConvertAsImages : command;
}

} // namespace

// A new empty Document has no file path, so the delegated constructor skips ShowFileRead.
DocumentWindow::DocumentWindow(DocumentWindowHost *host, QWidget *parent)
    : DocumentWindow(host, std::make_unique<Document>(), parent) {}

DocumentWindow::DocumentWindow(DocumentWindowHost *host, std::unique_ptr<Document> document, QWidget *parent)
    : QMainWindow(parent), m_Host(host) {
    // The unique_ptr gives up the Document and Qt parenting takes over, so the Document is deleted
    // with the window, which deletes itself once a close is accepted.
    m_Document = document.release();
    m_Document->setParent(this);
    m_Document->AttachUI(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    resize(SizeFittingScreen(this, QSize(900, 1000)));
    m_PageView = new PageView(this);
    m_Message = new QLabel(this);
    m_Message->setObjectName(QStringLiteral("viewMessage"));
    m_Message->setAlignment(Qt::AlignCenter);
    m_Message->setWordWrap(true);
    m_Message->setMargin(40);
    // The page view is added first and the message label second; viewMessage, FollowFile and
    // ShowViewingFailure rely on setCurrentWidget to tell the two apart.
    m_Stack = new QStackedWidget(this);
    m_Stack->addWidget(m_PageView);
    m_Stack->addWidget(m_Message);
    m_ProgressSheet = new ProgressSheet(this);
    connect(m_ProgressSheet, &ProgressSheet::cancelRequested, m_Document, &Document::cancelConversion);
    m_Follower = new FileFollower(this);
    connect(m_Follower, &FileFollower::fileSettled, this, &DocumentWindow::FollowFile);
    // The order matters. A close that closeEvent deferred wins over everything, then a follow
    // deferred by FollowFile runs. The step stored by ReloadFirst is taken out with exchange, so
    // it runs at most once. It is kept for a later end while a conversion is running again, and it
    // is dropped if the reload left no PDF shown or the file changed once more.
    connect(m_Document, &Document::conversionFinished, this, [this] {
        if (m_CloseWhenConversionEnds) {
            close();
            return;
        }
        if (std::exchange(m_FollowPending, false))
            FollowFile();
        if (m_AfterReload && !m_Document->IsConverting()) {
            const std::function<void()> then = std::exchange(m_AfterReload, nullptr);
            // Only once the file shown is the file as it is.
            if (m_PageView->hasDocument() && !m_Document->FileChangedSinceShown())
                then();
        }
    });
    // The menus must exist before DocumentViewer, which adds its commands to them, and the viewer
    // before the toolbar that uses it.
    BuildActions();
    m_Viewer = new DocumentViewer(this, m_Document, m_PageView, m_Stack);
    m_Toolbar = new DocumentToolbar(this, m_Viewer, m_PageView, this);
    if (m_Host)
        m_Host->AddLibraryMenus(this);
    connect(m_PageView, &PageView::currentPageChanged, this, [this](int page) {
        // PageView counts pages from 0 and currPageIndex from 1, so page 0 is stored as 1.
        m_Document->currPageIndex = page + 1;
        handleCollectionItem();
    });
    if (m_Host) {
        // A drawn page goes to the host, and the host's handleCollectionItem signal comes back to
        // this window's handler.
        connect(m_PageView, &PageView::pageDrawn, m_Host, &DocumentWindowHost::handleCollectionItem);
        connect(m_Host, &DocumentWindowHost::handleCollectionItem, this,
                &DocumentWindow::handleCollectionItem);
    }
    connect(m_PageView, &PageView::scaleChanged, this, &DocumentWindow::UpdatePageControls);
    // A Document that already has a file when passed in is shown at once.
    if (!m_Document->filePath().empty())
        ShowFileRead();
}

DocumentWindow::~DocumentWindow() {
    // The conversion thread may still call into this window: let it end first.
    m_Document->Shutdown();
}

void DocumentWindow::BuildActions() {
    QMenu *file = menuBar()->addMenu(LocalizedString("FileMenu"));
    menuBar()->addMenu(LocalizedString("EditMenu"));
    QMenu *view = menuBar()->addMenu(LocalizedString("ViewMenu"));
    QMenu *go = menuBar()->addMenu(LocalizedString("GoMenu"));

    // Each item's title is the localized key, and its object name is the key itself.
    auto action = [this](QMenu *menu, const char *key, QKeySequence shortcut, auto slot) {
        QAction *item = menu->addAction(LocalizedString(key));
        item->setObjectName(QString::fromLatin1(key));
        item->setShortcut(shortcut);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    action(file, "OpenTitle", QKeySequence::Open, [this] {
        if (m_Host)
            m_Host->ShowOpenPanel();
    });
    file->addSeparator();
    action(file, "SaveAsPDFTitle", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
           &DocumentWindow::SaveAsPDFAction);
    action(file, "ConvertAsImagesTitle", QKeySequence(), &DocumentWindow::ConvertAsImageAction);
    action(file, "ConvertToTextTitle", QKeySequence(), &DocumentWindow::ConvertToTextAction);
    action(file, "ExtractImagesTitle", QKeySequence(), &DocumentWindow::ExtractImagesAction);
    file->addSeparator();
    // Every key the platform gives Close (Ctrl+W and Ctrl+F4), not its first alone.
    action(file, "CloseTitle", QKeySequence(), &DocumentWindow::close)->setShortcuts(QKeySequence::Close);
    // Ctrl+Q on every platform theme.
    QAction *quit = action(file, "QuitTitle", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
        if (m_Host)
            m_Host->Quit();
        else
            QApplication::closeAllWindows();
    });
    // Quit answers while the progress sheet has the focus too.
    m_ProgressSheet->addAction(quit);

    // Ctrl+= as well as the platform's Ctrl++, which most keyboards type with Shift.
    QAction *zoomIn = action(view, "ZoomInTitle", QKeySequence(), [this] { m_Viewer->ZoomInPDFView(); });
    // Ctrl+= is added only when the platform's ZoomIn bindings lack it, so no key is listed twice.
    QList<QKeySequence> zoomInKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!zoomInKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        zoomInKeys.push_back(QKeySequence(Qt::CTRL | Qt::Key_Equal));
    zoomIn->setShortcuts(zoomInKeys);
    action(view, "ZoomOutTitle", QKeySequence::ZoomOut, [this] { m_Viewer->ZoomOutPDFView(); });
    action(view, "ZoomToFitTitle", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_Viewer->zoomToFit(); });
    action(view, "ActualSizeTitle", QKeySequence(Qt::CTRL | Qt::Key_1),
           [this] { m_Viewer->zoomActualSize(); });
    action(go, "PreviousPageTitle", QKeySequence(Qt::Key_PageUp | Qt::ALT),
           [this] { m_Viewer->GotoPreviousPage(); });
    action(go, "NextPageTitle", QKeySequence(Qt::Key_PageDown | Qt::ALT),
           [this] { m_Viewer->GotoNextPage(); });
}

// If the read fails, the window is left as it was.
bool DocumentWindow::ReadFromURL(const std::filesystem::path &path) {
    if (!m_Document->ReadFromURL(path))
        return false;
    ShowFileRead();
    return true;
}

void DocumentWindow::ShowFileRead() {
    setWindowTitle(m_Document->docTitle());
    m_Follower->Follow(m_Document->filePath());
    // This runs before any PDF exists, so the viewer sets page, zoom, mode and sidebar ahead of
    // the first display.
    m_Viewer->setUserDefaultOrApplicationDefaultValue();
}

void DocumentWindow::StartShowing() {
    // The conversion starts while the window comes up, unless it was started before the window was built
    // (it is still running here: its end waits for this thread).
    if (!m_Document->IsConverting())
        m_Document->StartViewingConversion();
    // The frame is set before show and the sidebar width after it, the order the viewer's restore
    // methods expect.
    m_Viewer->RestoreWindowFrame();
    show();
    m_Viewer->RestoreSidebarWidth();
}

QString DocumentWindow::viewMessage() const {
    // The text is empty while the pages are shown.
    return m_Stack->currentWidget() == m_Message ? m_Message->text() : QString();
}

void DocumentWindow::handleCollectionItem() {
    // Nothing is updated until a PDF is in view. The title shows, for example, the title, then 3,
    // then 12 for page 3 of a 12-page file.
    if (!m_PageView->hasDocument())
        return;
    UpdatePageControls();
    m_Viewer->updateGotoButton();
    setWindowTitle(LocalizedString("PageTitleFormat")
                       .arg(m_Document->docTitle())
                       .arg(m_Document->currPageIndex)
                       .arg(m_PageView->pageCount()));
}

void DocumentWindow::FollowFile() {
    // A window that is closing follows nothing.
    if (m_CloseWhenConversionEnds)
        return;
    // While converting, the follow waits for the conversionFinished handler.
    if (m_Document->IsConverting()) {
        m_FollowPending = true;
        return;
    }
    const bool failed = m_Stack->currentWidget() == m_Message;
    // A reload happens when the file changed since it was shown, or when the failure message is up
    // and RecordOfSource for the path IsSet.
    if (m_Document->FileChangedSinceShown() || (failed && RecordOfSource(m_Document->filePath()).IsSet()))
        m_Document->Reload();
}

// Returns true only when the file changed and Reload succeeded; `then` is then kept for the
// conversionFinished handler. On false the caller should go on at once.
bool DocumentWindow::ReloadFirst(std::function<void()> then) {
    if (!m_Document->FileChangedSinceShown() || !m_Document->Reload())
        return false;
    m_AfterReload = std::move(then);
    return true;
}

void DocumentWindow::UpdatePageControls() {
    m_Toolbar->updateGotoButton(m_PageView->hasDocument(), m_Document->currPageIndex);
}

void DocumentWindow::SaveAsPDFAction() {
    // Without sourceURLDict there is nothing to offer in the panel, so the viewing conversion is
    // started instead.
    if (!m_Document->sourceURLDict()) {
        m_Document->StartViewingConversion();
        return;
    }
    OpenPanel(ConversionCommand::SaveAsPDF);
}

void DocumentWindow::ConvertAsImageAction() {
    OpenPanel(ConversionCommand::ConvertAsImages);
}

void DocumentWindow::ConvertToTextAction() {
    OpenPanel(ConversionCommand::ConvertToText);
}

void DocumentWindow::ExtractImagesAction() {
    OpenPanel(ConversionCommand::ExtractImages);
}

void DocumentWindow::OpenPanel(ConversionCommand command) {
    // Only one panel at a time, none while converting and none without a source.
    if (!m_Document->sourceURLDict() || m_Document->IsConverting() || m_Panel)
        return;
    // When a reload starts, OpenPanel is called again once the reloaded file is shown.
    if (ReloadFirst([this, command] { OpenPanel(command); }))
        return;
    ConversionOptions options;
    if (const auto last = m_LastOptions.find(OptionsKey(command)); last != m_LastOptions.end())
        options = last->second;
    // The command is set after copying the saved options, so ExtractImages opens with
    // ConvertAsImages' options but keeps its own command.
    options.command = command;
    if (options.folder.empty())
        options.folder = LastDestinationFolder(m_Document->filePath());
    m_Panel = new ConversionPanel(command, options, this);
    m_Panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_Panel, &QDialog::finished, this, &DocumentWindow::PanelFinished);
    m_Panel->open();
}

void DocumentWindow::PanelFinished(int result) {
    // Options are saved even for a cancelled panel, so the next panel opens with them.
    ConversionPanel *panel = m_Panel;
    if (!panel)
        return;
    const ConversionOptions options = panel->Options();
    m_LastOptions[OptionsKey(options.command)] = options;
    m_Panel = nullptr;
    // The checks run in order: page range, then resolution (image conversion only), then the
    // folder. Each one alerts and stops on failure.
    if (result != QDialog::Accepted || !ISExportOptionValid(options))
        return;
    if (options.command == ConversionCommand::ConvertAsImages && !CheckConvertOptionsAreValid(options))
        return;
    if (!ConfirmDestinationFolder(options.folder))
        return;
    // The folder is remembered only once every check passed, before any wait for a reload.
    SetUserDefault(QString::fromLatin1(kLastDestinationFolderKey), PathStoreText(options.folder));
    // A file replaced while the panel was open is shown first, then converted as shown.
    if (ReloadFirst([this, options] { m_Document->StartCommand(options); }))
        return;
    m_Document->StartCommand(options);
}

// Without a stored folder the document's own folder is used, so "/a/b/doc.xps" gives "/a/b".
std::filesystem::path DocumentWindow::LastDestinationFolder(const std::filesystem::path &document) {
    const QString last = GetUserDefault(QString::fromLatin1(kLastDestinationFolderKey)).toString();
    if (!last.isEmpty())
        return PathOfStoreText(last);
    return document.parent_path();
}

bool DocumentWindow::ConfirmDestinationFolder(const std::filesystem::path &folder) {
    // The error_code overload reports an unreadable path as not a directory instead of throwing.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    const int64_t answer =
        ShowCustomAlert(LocalizedString("CreateFolderTitle").arg(PathText(folder)),
                        LocalizedString("CreateFolderMsg"), LocalizedString("YesButtonTitle"),
                        LocalizedString("NoTitle"), QString(), this, CustomAlert::kQuestionStyle);
    // Only the default (Yes) button confirms; No or dismissing the alert stops the conversion.
    return answer == CustomAlert::kDefaultResponse;
}

bool DocumentWindow::ISExportOptionValid(const ConversionOptions &options) {
    if (PageRangeIsValid(options.pageRangeType, options.startPage, options.endPage))
        return true;
    ShowCustomAlert(LocalizedString("WrongPageRangeWarningTitle"),
                    LocalizedString("WrongPageRangeWarningMsg"), LocalizedString("OkButtonString"), QString(),
                    QString(), this);
    return false;
}

bool DocumentWindow::CheckConvertOptionsAreValid(const ConversionOptions &options) {
    // Formats without a resolution box pass whatever resolution is stored.
    if (!ResolutionBoxEnabledForFormat(options.imageFormat))
        return true;
    switch (CheckResolution(options.resolution)) {
    case ResolutionCheck::Valid:
        return true;
    case ResolutionCheck::Invalid: {
        CustomAlert alert(LocalizedString("InvalidValueTitle").arg(options.resolution),
                          LocalizedString("InvalidValueMsg"), LocalizedString("OkButtonString"), QString(),
                          QString());
        alert.window = this;
        alert.showModalAlert();
        return false;
    }
    case ResolutionCheck::High: {
        CustomAlert alert(LocalizedString("HighValueTitle").arg(options.resolution),
                          LocalizedString("HighValueMsg"), LocalizedString("YesButtonTitle"),
                          LocalizedString("CancelTitle"), QString());
        alert.window = this;
        alert.showModalAlert();
        return alert.responseCode == CustomAlert::kDefaultResponse;
    }
    }
    // Reached only for a ResolutionCheck value the switch does not list.
    return false;
}

void DocumentWindow::BeginProgressSheet() {
    // The pages and the toolbar rest while the sheet is up; the menus stay.
    centralWidget()->setEnabled(false);
    m_Toolbar->toolbar()->setEnabled(false);
    m_ProgressSheet->Begin();
}

void DocumentWindow::ResetPageProcessingProgressBar(std::optional<int64_t> maximum, const QString &label) {
    m_ProgressSheet->Reset(maximum, label);
}

void DocumentWindow::UpdatePageProgressStatus(const QString &label) {
    m_ProgressSheet->Advance(label);
}

void DocumentWindow::EndProgressSheet() {
    m_ProgressSheet->End();
    // The page area and toolbar are re-enabled to match BeginProgressSheet; the menus were never
    // disabled.
    centralWidget()->setEnabled(true);
    m_Toolbar->toolbar()->setEnabled(true);
}

int64_t DocumentWindow::ShowAlert(const QString &title, const QString &message, const QString &defaultButton,
                                  const QString &alternateButton, uint64_t alertStyle) {
    return ShowCustomAlert(title, message, defaultButton, alternateButton, QString(), this, alertStyle);
}

void DocumentWindow::OpenDestination(const std::filesystem::path &folder) {
    OpenWithDesktopOrTell(this, LocalFileURL(folder), LocalizedString("DestinationCannotOpenTitle"),
                          LocalizedString("DestinationCannotOpenMsg").arg(PathText(folder)));
}

void DocumentWindow::ReadConvertedPDF(const std::filesystem::path &pdf) {
    // The PDF is opened outside the lock, so the lock is held only for the store, and an earlier
    // result not yet taken is replaced.
    std::unique_ptr<OpenedPDF> read = PageView::OpenDocument(QString::fromStdString(pdf.string()));
    std::lock_guard<std::mutex> lock(m_ReadLock);
    m_Read = ReadPDF{pdf, std::move(read)};
}

bool DocumentWindow::DisplayConvertedXPSFile(const std::filesystem::path &pdf) {
    // The 1-based page is read before setDocument, so a page change the view reports cannot
    // overwrite it first.
    const int64_t page = m_Document->currPageIndex;
    std::optional<ReadPDF> read;
    {
        std::lock_guard<std::mutex> lock(m_ReadLock);
        read = std::exchange(m_Read, std::nullopt);
    }
    // The result taken is used only when it is for this same path; otherwise the PDF is opened
    // again here.
    const bool wasRead = read && read->pdf == pdf;
    if (!m_PageView->setDocument(wasRead ? std::move(read->opened)
                                         : PageView::OpenDocument(QString::fromStdString(pdf.string()))))
        return false;
    m_PageView->setDocumentTitle(m_Document->baseTitle());
    m_Stack->setCurrentWidget(m_PageView);
    m_Viewer->DocumentShown(QString::fromStdString(pdf.string()));
    // From 1-based to 0-based: page 5 becomes 4.
    m_PageView->goToPage(int(page) - 1);
    handleCollectionItem();
    return true;
}

void DocumentWindow::AddFileToCollections() {
    if (m_Host)
        m_Host->AddFileToCollections(*m_Document);
}

void DocumentWindow::ShowViewingFailure(const QString &message) {
    // The message takes the pages' place, which lets FollowFile retry the file after a failure.
    m_Message->setText(message);
    m_Stack->setCurrentWidget(m_Message);
    UpdatePageControls();
}

bool DocumentWindow::validateToolbarItem(const FVValidatedViewToolbarItem &item) {
    // Going to a page needs pages.
    if (item.itemIdentifier() == QLatin1String("gotoPageToolbarButtonItem"))
        return m_PageView->hasDocument();
    return true;
}

void DocumentWindow::CloseDocumentWindowOnCancel() {
    close();
}

void DocumentWindow::closeEvent(QCloseEvent *event) {
    if (m_Document->IsConverting()) {
        // Cancel, leave the screen now, and close once the conversion thread has ended.
        m_Document->cancelConversion();
        m_CloseWhenConversionEnds = true;
        // Alerts named "CustomAlert" are rejected so their modal loops end before the window
        // hides.
        for (QMessageBox *alert : findChildren<QMessageBox *>(QStringLiteral("CustomAlert")))
            alert->reject();
        m_ProgressSheet->End();
        hide();
        event->ignore();
        return;
    }
    // A close with no conversion running saves the viewer's state before the window is deleted.
    m_Viewer->windowWillClose();
    event->accept();
}

void DocumentWindow::dragEnterEvent(QDragEnterEvent *event) {
    // A drag is accepted if any one of its URLs names an XPS file; others are ignored.
    for (const QUrl &url : event->mimeData()->urls()) {
        if (IsXPSFileName(PathOfLocalURL(url))) {
            event->acceptProposedAction();
            return;
        }
    }
}

void DocumentWindow::dropEvent(QDropEvent *event) {
    if (!m_Host)
        return;
    // Only XPS files are passed to the host, so a drop of other files passes an empty list.
    std::vector<std::filesystem::path> files;
    for (const QUrl &url : event->mimeData()->urls())
        if (std::filesystem::path file = PathOfLocalURL(url); IsXPSFileName(file))
            files.push_back(std::move(file));
    m_Host->OpenFiles(files);
    event->acceptProposedAction();
}
