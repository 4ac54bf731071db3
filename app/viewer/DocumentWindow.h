// The window of one open document: the page view with its toolbar and menus, the conversion commands
// with their panels, the progress sheet and the alerts.
#pragma once

#include "controls/FVValidatedViewToolbarItem.h"
#include "core/ConversionOptions.h"
#include "core/Document.h"
#include "core/DocumentUI.h"
#include "viewer/ConversionPanel.h"
#include "viewer/DocumentWindowHost.h"
#include "viewer/FileFollower.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class DocumentViewer;
struct OpenedPDF;
class PageView;
class ProgressSheet;
class QLabel;
class QStackedWidget;
class DocumentToolbar;

class DocumentWindow : public QMainWindow, public DocumentUI, public ToolbarItemValidation {
    Q_OBJECT

public:
    // Without a host the window opens nothing else and has no library menus.
    explicit DocumentWindow(DocumentWindowHost *host = nullptr, QWidget *parent = nullptr);
    // Takes a document that has read its file, and may be converting for viewing already.
    DocumentWindow(DocumentWindowHost *host, std::unique_ptr<Document> document, QWidget *parent = nullptr);
    ~DocumentWindow() override;

    Document &document() { return *m_Document; }
    PageView *pageView() const { return m_PageView; }
    ProgressSheet *progressSheet() const { return m_ProgressSheet; }
    // The message shown in place of the pages; empty when there is none.
    QString viewMessage() const;
    // The panel of the running command; null when none is open.
    ConversionPanel *conversionPanel() const { return m_Panel; }
    // The sidebar, the viewing commands and their validation.
    DocumentViewer *viewer() const { return m_Viewer; }
    DocumentToolbar *toolbar() const { return m_Toolbar; }

    // Reads the file; false when it is no XPS document with pages.
    bool ReadFromURL(const std::filesystem::path &path);
    // Shows the window with the conversion for viewing (which shows a PDF converted before when it is
    // whole), started now unless it runs already.
    void StartShowing();

    // The four commands: each opens its panel.
    void SaveAsPDFAction();
    void ConvertAsImageAction();
    void ConvertToTextAction();
    void ExtractImagesAction();

    // The window title and the page field, from the page shown.
    void handleCollectionItem();
    // Shows the file again when it was replaced or changed since the pages shown were converted from it
    // (or when it could not be shown), once no conversion runs; a file gone leaves the window as it is.
    void FollowFile();
    FileFollower *fileFollower() const { return m_Follower; }

    // DocumentUI
    void BeginProgressSheet() override;
    void ResetPageProcessingProgressBar(std::optional<int64_t> maximum, const QString &label) override;
    void UpdatePageProgressStatus(const QString &label) override;
    void EndProgressSheet() override;
    int64_t ShowAlert(const QString &title, const QString &message, const QString &defaultButton,
                      const QString &alternateButton, uint64_t alertStyle) override;
    void OpenDestination(const std::filesystem::path &folder) override;
    void ReadConvertedPDF(const std::filesystem::path &pdf) override;
    bool DisplayConvertedXPSFile(const std::filesystem::path &pdf) override;
    void AddFileToCollections() override;
    void ShowViewingFailure(const QString &message) override;
    void CloseDocumentWindowOnCancel() override;

    // ToolbarItemValidation
    bool validateToolbarItem(const FVValidatedViewToolbarItem &item) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildActions();
    // The title and the view's settings of the file the document read.
    void ShowFileRead();
    void OpenPanel(ConversionCommand command);
    void PanelFinished(int result);
    // The option checks of a confirmed panel; false after telling the user what is wrong.
    bool ISExportOptionValid(const ConversionOptions &options);
    bool CheckConvertOptionsAreValid(const ConversionOptions &options);
    // The folder the panel starts in: the one chosen last, else the document's own.
    static std::filesystem::path LastDestinationFolder(const std::filesystem::path &document);
    // True when the folder exists or the user agrees to its creation.
    bool ConfirmDestinationFolder(const std::filesystem::path &folder);
    void UpdatePageControls();
    // True when the file behind the window changed since it was shown: then it is shown again, and `then`
    // runs once it is (not when that conversion is cancelled or fails).
    bool ReloadFirst(std::function<void()> then);

    QPointer<DocumentWindowHost> m_Host;
    Document *m_Document;
    QStackedWidget *m_Stack;
    PageView *m_PageView;
    DocumentViewer *m_Viewer;
    QLabel *m_Message;
    ProgressSheet *m_ProgressSheet;
    DocumentToolbar *m_Toolbar;
    QPointer<ConversionPanel> m_Panel;
    std::map<ConversionCommand, ConversionOptions> m_LastOptions;
    bool m_CloseWhenConversionEnds = false;
    FileFollower *m_Follower;
    // A change of the file seen while a conversion ran, followed once it ends.
    bool m_FollowPending = false;
    // What waits for the file to be shown again: the command chosen meanwhile.
    std::function<void()> m_AfterReload;
    // The PDF read on the conversion thread for the display that follows; null when it cannot be shown.
    struct ReadPDF {
        std::filesystem::path pdf;
        std::unique_ptr<OpenedPDF> opened;
    };
    std::mutex m_ReadLock;
    std::optional<ReadPDF> m_Read;
};
