// Web pages printed to PDF by Qt WebEngine on the given paper. The page is loaded and printed on the main
// thread while the calling worker thread waits on a condition lock, so SaveAsPDF must never be called on
// the main thread (it returns false there).
#pragma once

#include "kit/ImageConversion.h"
#include "pdfwrite/PDFDocumentAttributes.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

struct TextToPDFConversionOptions;
class QWebEnginePage;
class QWebEngineProfile;

class HTMLToPDF {
public:
    HTMLToPDF();
    ~HTMLToPDF();
    HTMLToPDF(const HTMLToPDF &) = delete;
    HTMLToPDF &operator=(const HTMLToPDF &) = delete;

    // Sources, destination, paper, margins, orientation and PDF attributes of the options; neither the
    // progress target nor the single-file flag.
    void Init(const TextToPDFConversionOptions &options);
    // Paper, margins (points), orientation (1 landscape) and PDF attributes; the source list and the
    // destination are cleared.
    void Init(uint64_t orientation, const PDFDocumentAttributes &attributes, double width, double height,
              double leftMargin, double rightMargin, double topMargin, double bottomMargin);
    void SetSourceURLs(const std::vector<std::filesystem::path> &sourceURLs) { m_SourceURLs = sourceURLs; }
    void SetDestinationURL(const std::filesystem::path &url) { m_DestinationURL = url; }
    void SetProgressCallbackInfo(const ProgressCallbackInfo &progress) { m_ProgressCallback = progress; }
    void SetTempDestinationURL(const std::filesystem::path &url) { m_TempDestinationURL = url; }
    void SetSaveAsSinglePDF(bool single) { m_IsSaveAsSinglePDF = single; }

    // Loads the local file and prints it to the temporary destination; true when that PDF was written.
    bool SaveAsPDF(const std::filesystem::path &url);
    // Every source into its own PDF in the destination folder; stops at the first failure.
    bool SaveAsPDF();
    // Every source printed and appended to one PDF at the destination.
    bool SaveAsTextToSinglePDF();

private:
    void InitWebView();
    void WebViewLoadRequestOnMainThread(const std::filesystem::path &url);
    void DidFinishLoad();
    void DidFailLoad();
    void DidFinishPrinting(const std::filesystem::path &printFile, bool printed);

    void InitConditionalLock();
    void LockWhenCondition();
    void UnlockWithCondition();
    void ReleaseLock();

    std::vector<std::filesystem::path> m_SourceURLs;
    std::filesystem::path m_DestinationURL;
    ProgressCallbackInfo m_ProgressCallback;
    double m_CustomPageWidth = 0;
    double m_CustomPageHeight = 0;
    double m_LeftMargin = 0;
    double m_RightMargin = 0;
    double m_TopMargin = 0;
    double m_BottomMargin = 0;
    uint64_t m_Orientation = 0;
    PDFDocumentAttributes m_PDFDocumentAttributes;
    QWebEngineProfile *m_Profile = nullptr;
    QWebEnginePage *webView = nullptr;
    std::filesystem::path m_TempDestinationURL;
    bool m_IsSaveAsPDF = false;
    // Main thread only: a load or print is under way whose end releases the waiting caller.
    bool m_Loading = false;
    std::mutex m_LockMutex;
    std::condition_variable m_LockCondition;
    int m_Condition = 0;
    bool m_IsSaveAsSinglePDF = false;
};
