#include "HTMLToPDF.h"

#include "FVUtil.h"
#include "TextPageLayout.h"
#include "TextToPDF.h"
#include "kit/NewPDFFile.h"
#include "pdfwrite/ImagesToPDF.h"
#include "pdfwrite/PDFAssembly.h"
#include "stream/XSourceFileGuard.h"

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <system_error>

#include <sys/stat.h>

// A page that takes the one navigation it was told to expect and refuses every other one of its main frame
// (a refresh, a script moving to another address), so each print is of exactly one load.
class SinglePrintPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    void ExpectNavigation() { m_NavigationExpected = true; }

protected:
    bool acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame) override {
        if (!isMainFrame)
            return true;
        const bool expected = m_NavigationExpected;
        m_NavigationExpected = false;
        return expected;
    }

private:
    bool m_NavigationExpected = false;
};

// Blocks every request for a local file that is not a regular file: folders (their listings), pipes and
// devices, which could block or never end.
class LocalFileFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        const QUrl url = info.requestUrl();
        if (!url.isLocalFile())
            return;
        struct stat status {};
        const QByteArray path = url.toLocalFile().toLocal8Bit();
        if (::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode))
            info.block(true);
    }
};

namespace {

// The interval at which a waiting caller looks for a cancellation.
constexpr std::chrono::milliseconds kCancelPollInterval{50};
// How long the page's end waits for a print under way to finish, and then for its teardown.
constexpr std::chrono::milliseconds kPrintEndWait = std::chrono::seconds(30);

bool OnMainThread() {
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Runs `work` on the main thread, waiting for it when asked; directly when already there.
void RunOnMainThread(const std::function<void()> &work, bool wait) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (OnMainThread())
        work();
    else
        QMetaObject::invokeMethod(application, work,
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void RemoveFile(const std::filesystem::path &url) {
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

} // namespace

HTMLToPDF::HTMLToPDF() {
    RunOnMainThread([this] { InitWebView(); }, true);
}

HTMLToPDF::~HTMLToPDF() {
    RunOnMainThread(
        [this] {
            // The page may not go while it prints.
            if (m_State == LoadState::PrintingAbandoned || m_State == LoadState::Printing) {
                QEventLoop printing;
                QObject::connect(webView, &QWebEnginePage::pdfPrintingFinished, &printing, &QEventLoop::quit,
                                 Qt::QueuedConnection);
                QTimer::singleShot(kPrintEndWait, &printing, &QEventLoop::quit);
                printing.exec();
            }
            // Nothing more may start on the page. It goes in a turn of the event loop of its own, and the
            // profile in a later one, once the engine's work for the page's end has run.
            webView->disconnect();
            webView->triggerAction(QWebEnginePage::Stop);
            QEventLoop teardown;
            QObject::connect(m_Profile, &QObject::destroyed, &teardown, &QEventLoop::quit);
            QCoreApplication *application = QCoreApplication::instance();
            QTimer::singleShot(0, application, [application, page = webView, profile = m_Profile] {
                delete page;
                QTimer::singleShot(0, application, [profile] { delete profile; });
            });
            QTimer::singleShot(kPrintEndWait, &teardown, &QEventLoop::quit);
            teardown.exec();
        },
        true);
}

void HTMLToPDF::Init(const TextToPDFConversionOptions &options) {
    Init(options.orientation, options.pdfDocumentAttributes, options.customPageWidth,
         options.customPageHeight, options.leftMargin, options.rightMargin, options.topMargin,
         options.bottomMargin);
    for (const TextToPDFSource &source : options.sourceURLs)
        m_SourceURLs.push_back(source.filePath);
    m_DestinationURL = options.destinationURL;
}

void HTMLToPDF::Init(uint64_t orientation, const PDFDocumentAttributes &attributes, double width,
                     double height, double leftMargin, double rightMargin, double topMargin,
                     double bottomMargin) {
    m_SourceURLs.clear();
    m_DestinationURL.clear();
    m_Orientation = orientation;
    m_PDFDocumentAttributes = attributes;
    m_CustomPageWidth = width;
    m_CustomPageHeight = height;
    m_LeftMargin = leftMargin;
    m_RightMargin = rightMargin;
    m_TopMargin = topMargin;
    m_BottomMargin = bottomMargin;
}

void HTMLToPDF::InitWebView() {
    // An off-the-record profile: nothing of the page is kept on disk.
    m_Profile = new QWebEngineProfile();
    m_FileFilter = new LocalFileFilter(m_Profile);
    m_Profile->setUrlRequestInterceptor(m_FileFilter);
    webView = new SinglePrintPage(m_Profile);
    webView->setBackgroundColor(Qt::transparent);
    QObject::connect(webView, &QWebEnginePage::loadFinished, webView, [this](bool ok) {
        if (ok)
            DidFinishLoad();
        else
            DidFailLoad();
    });
    QObject::connect(webView, &QWebEnginePage::pdfPrintingFinished, webView,
                     [this](const QString &filePath, bool success) {
                         DidFinishPrinting(std::filesystem::path(filePath.toStdString()), success);
                     });
}

bool HTMLToPDF::SaveAsPDF(const std::filesystem::path &url) {
    // The page loads on the main thread while this one waits; there it could never finish.
    if (!webView || OnMainThread())
        return false;
    // A pipe or device could block the load for ever, a folder would print its listing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(url, error))
        return false;
    const XSourceFileGuard source(url);
    m_IsSaveAsPDF = false;
    InitConditionalLock();
    RunOnMainThread([this, url] { WebViewLoadRequestOnMainThread(url); }, false);
    bool ended = LockWhenCondition();
    if (!ended) {
        RunOnMainThread([this] { AbandonLoad(); }, true);
        // The load may have ended just before it was abandoned.
        std::lock_guard lock(m_LockMutex);
        ended = m_Condition == 1;
    }
    ReleaseLock();
    return ended && m_IsSaveAsPDF;
}

void HTMLToPDF::WebViewLoadRequestOnMainThread(const std::filesystem::path &url) {
    // The page is still printing for a caller that stopped waiting: no second load on it.
    if (m_State != LoadState::Idle) {
        m_IsSaveAsPDF = false;
        UnlockWithCondition();
        return;
    }
    m_State = LoadState::Loading;
    webView->ExpectNavigation();
    webView->load(QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(url).string())));
}

void HTMLToPDF::DidFailLoad() {
    // A refused navigation while the page prints ends a load that no longer counts.
    if (m_State != LoadState::Loading)
        return;
    m_State = LoadState::Idle;
    webView->triggerAction(QWebEnginePage::Stop);
    m_IsSaveAsPDF = false;
    UnlockWithCondition();
}

void HTMLToPDF::DidFinishLoad() {
    if (m_State != LoadState::Loading)
        return;
    webView->triggerAction(QWebEnginePage::Stop);
    const std::optional<std::filesystem::path> printFile = GetTemporaryURL();
    const TextPaper paper{m_CustomPageWidth, m_CustomPageHeight, m_LeftMargin, m_RightMargin,
                          m_TopMargin,       m_BottomMargin,     m_Orientation};
    const QPageLayout layout = paper.PageLayout();
    if (!printFile || !layout.isValid()) {
        if (printFile)
            RemoveFile(*printFile);
        m_State = LoadState::Idle;
        m_IsSaveAsPDF = false;
        UnlockWithCondition();
        return;
    }
    m_State = LoadState::Printing;
    webView->printToPdf(QString::fromStdString(printFile->string()), layout);
}

void HTMLToPDF::AbandonLoad() {
    m_IsSaveAsPDF = false;
    if (m_State == LoadState::Printing) {
        m_State = LoadState::PrintingAbandoned;
    } else if (m_State == LoadState::Loading) {
        m_State = LoadState::Idle;
        webView->triggerAction(QWebEnginePage::Stop);
    }
}

void HTMLToPDF::DidFinishPrinting(const std::filesystem::path &printFile, bool printed) {
    if (m_State != LoadState::Printing) {
        // A print whose caller stopped waiting.
        RemoveFile(printFile);
        m_State = LoadState::Idle;
        return;
    }
    m_State = LoadState::Idle;
    m_IsSaveAsPDF = printed;
    if (m_IsSaveAsSinglePDF)
        m_IsSaveAsPDF = RewritePDFFile(printFile, m_TempDestinationURL, {});
    else if (printed)
        m_IsSaveAsPDF = RewritePDFFile(printFile, m_TempDestinationURL, m_PDFDocumentAttributes);
    RemoveFile(printFile);
    UnlockWithCondition();
}

bool HTMLToPDF::SaveAsPDF() {
    const XSourceFileGuard sources(m_SourceURLs);
    bool result = true;
    for (const std::filesystem::path &source : m_SourceURLs) {
        ReportToPDFProgress(m_ProgressCallback, kToPDFProgressEntry);
        result = WriteNewPDFNamedAfter(m_DestinationURL, source,
                                       [this, &source](const std::filesystem::path &part) {
                                           m_TempDestinationURL = part;
                                           return SaveAsPDF(source);
                                       });
        if (!result)
            break;
    }
    return result;
}

bool HTMLToPDF::SaveAsTextToSinglePDF() {
    const XSourceFileGuard sources(m_SourceURLs);
    PDFAssembly combined;
    bool succeeded = true;
    for (const std::filesystem::path &source : m_SourceURLs) {
        const std::optional<std::filesystem::path> temporary = GetTemporaryURL();
        if (!temporary) {
            succeeded = false;
            break;
        }
        m_TempDestinationURL = *temporary;
        ReportToPDFProgress(m_ProgressCallback, kToPDFProgressEntry);
        succeeded = SaveAsPDF(source);
        std::shared_ptr<PDFSource> pages;
        if (succeeded) {
            PDFSource::Status status = PDFSource::Status::Unreadable;
            pages = PDFSource::OpenFile(m_TempDestinationURL, {}, status);
        }
        RemoveFile(m_TempDestinationURL);
        if (!pages) {
            succeeded = false;
            break;
        }
        combined.InsertPages(pages, combined.PageCount());
    }
    ReportToPDFProgress(m_ProgressCallback, kToPDFProgressWriting);
    // A failed entry is not hidden behind a written file, and an empty document replaces nothing.
    const bool written =
        combined.PageCount() > 0 && combined.Write(m_DestinationURL, m_PDFDocumentAttributes);
    ReportToPDFProgress(m_ProgressCallback, kToPDFProgressWritten);
    return succeeded && written;
}

void HTMLToPDF::InitConditionalLock() {
    std::lock_guard lock(m_LockMutex);
    m_Condition = 0;
}

bool HTMLToPDF::LockWhenCondition() {
    const auto deadline = std::chrono::steady_clock::now() + m_LoadTimeout;
    std::unique_lock lock(m_LockMutex);
    while (m_Condition != 1) {
        if (ToPDFConversionCancelled(m_ProgressCallback) || std::chrono::steady_clock::now() >= deadline)
            return false;
        m_LockCondition.wait_for(lock, kCancelPollInterval);
    }
    return true;
}

void HTMLToPDF::UnlockWithCondition() {
    {
        std::lock_guard lock(m_LockMutex);
        m_Condition = 1;
    }
    m_LockCondition.notify_all();
}

void HTMLToPDF::ReleaseLock() {
    std::lock_guard lock(m_LockMutex);
    m_Condition = 0;
}
