#include "HTMLToPDF.h"

#include "FVUtil.h"
#include "TextPageLayout.h"
#include "TextToPDF.h"
#include "pdfwrite/ImagesToPDF.h"
#include "pdfwrite/PDFAssembly.h"

#include <QColor>
#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <functional>
#include <system_error>

namespace {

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
            delete webView;
            delete m_Profile;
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
    webView = new QWebEnginePage(m_Profile);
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
    m_IsSaveAsPDF = false;
    InitConditionalLock();
    RunOnMainThread([this, url] { WebViewLoadRequestOnMainThread(url); }, false);
    LockWhenCondition();
    ReleaseLock();
    return m_IsSaveAsPDF;
}

void HTMLToPDF::WebViewLoadRequestOnMainThread(const std::filesystem::path &url) {
    m_Loading = true;
    webView->load(QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(url).string())));
}

void HTMLToPDF::DidFailLoad() {
    if (!m_Loading)
        return;
    m_Loading = false;
    webView->triggerAction(QWebEnginePage::Stop);
    m_IsSaveAsPDF = false;
    UnlockWithCondition();
}

void HTMLToPDF::DidFinishLoad() {
    if (!m_Loading)
        return;
    webView->triggerAction(QWebEnginePage::Stop);
    const std::optional<std::filesystem::path> printFile = GetTemporaryURL();
    const TextPaper paper{m_CustomPageWidth, m_CustomPageHeight, m_LeftMargin, m_RightMargin,
                          m_TopMargin,       m_BottomMargin,     m_Orientation};
    const QPageLayout layout = paper.PageLayout();
    if (!printFile || !layout.isValid()) {
        if (printFile)
            RemoveFile(*printFile);
        m_Loading = false;
        m_IsSaveAsPDF = false;
        UnlockWithCondition();
        return;
    }
    webView->printToPdf(QString::fromStdString(printFile->string()), layout);
}

void HTMLToPDF::DidFinishPrinting(const std::filesystem::path &printFile, bool printed) {
    if (!m_Loading)
        return;
    m_Loading = false;
    m_IsSaveAsPDF = printed;
    if (m_IsSaveAsSinglePDF)
        m_IsSaveAsPDF = RewritePDFFile(printFile, m_TempDestinationURL, {});
    else if (printed)
        m_IsSaveAsPDF = RewritePDFFile(printFile, m_TempDestinationURL, m_PDFDocumentAttributes);
    RemoveFile(printFile);
    UnlockWithCondition();
}

bool HTMLToPDF::SaveAsPDF() {
    bool result = true;
    for (const std::filesystem::path &source : m_SourceURLs) {
        m_TempDestinationURL = GetUniqueFileURLForFile(m_DestinationURL, source, "pdf", false);
        ReportToPDFProgress(m_ProgressCallback, kToPDFProgressEntry);
        result = SaveAsPDF(source);
        if (!result) {
            ReleaseFileClaim(m_TempDestinationURL);
            break;
        }
    }
    return result;
}

bool HTMLToPDF::SaveAsTextToSinglePDF() {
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

void HTMLToPDF::LockWhenCondition() {
    std::unique_lock lock(m_LockMutex);
    m_LockCondition.wait(lock, [this] { return m_Condition == 1; });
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
