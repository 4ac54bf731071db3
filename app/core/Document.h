// One open XPS file: its source and page count, the conversions it runs on their own thread (for viewing
// and the four commands), their progress and cancellation, and the PDF it shows. Needs no window: what it
// asks of one goes through DocumentUI.
#pragma once

#include "core/CacheFileRecord.h"
#include "core/ConversionDestination.h"
#include "core/ConversionOptions.h"
#include "core/DocumentUI.h"
#include "document/XProgressInfo.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThread;
struct ImageConversion;
struct XPStoPDFConversionSettings;

// The document's source: the file and its page count.
struct SourceInfo {
    std::filesystem::path filePath;
    int64_t numOfPages = 0;
};

class Document : public QObject {
    Q_OBJECT

public:
    // Without `ui` the document may start converting before its window exists; the window attaches
    // itself before the main thread runs any event again, so before any call of the conversion reaches it.
    explicit Document(DocumentUI *ui = nullptr, QObject *parent = nullptr);
    void AttachUI(DocumentUI *ui) { m_UI = ui; }
    // Cancels a running conversion and waits for its thread.
    ~Document() override;

    // Keeps the path and reads the page count; false when the file is no XPS document with pages.
    bool ReadFromURL(const std::filesystem::path &path);
    // The page count, also kept in the source; 0 (the source unchanged) when it is below 1.
    int64_t ProcessPreInfoForXPSFile();

    const std::filesystem::path &filePath() const { return m_FilePath; }
    const std::optional<SourceInfo> &sourceURLDict() const { return m_Source; }
    // The file name, and the file name without its extension.
    QString docTitle() const;
    QString baseTitle() const;
    // The PDF shown; empty when none is.
    const std::filesystem::path &PDFFilePath() const { return m_DisplayDestination; }
    // The record of the PDF shown, of the file as committed; made once the PDF shows, unset until then and
    // when none could be made.
    const CacheFileRecord &PDFFileRecord() const { return m_DisplayRecord; }
    // The record of the XPS file as it was when the PDF shown was converted from it; unset until the PDF
    // shows and when none could be made.
    const SourceFileRecord &XPSFileRecord() const { return m_DisplaySource; }

    int64_t currPageIndex = 1;

    // Starts the conversion for viewing into the cache folder; false while another conversion runs. Given
    // a PDF converted earlier (from the file as it is now), its thread first checks that it is the file
    // committed then; when it is, it ends without converting and the PDF is shown (converted after all when
    // it cannot be read).
    bool StartViewingConversion(const CachedPDF &cached = {});
    // Starts a command with its options (folder included); false while another conversion runs or
    // without a source. A command converts the file the window shows: one replaced or changed since
    // (FileChangedSinceShown), before or while the command reads it, writes nothing and says so.
    bool StartCommand(const ConversionOptions &options);
    // True when the file is there and is no longer the one the PDF shown was converted from.
    bool FileChangedSinceShown() const;
    // Converts the file again for viewing, as it is now, and shows it in place of the pages shown (the page
    // kept where it can); a cancel keeps the pages shown before. False, with nothing changed, while a
    // conversion runs or when the file is no longer an XPS document with pages.
    bool Reload();
    // True from the start of a conversion until its end has been handled on the main thread.
    bool IsConverting() const;
    bool displayConversionFlag() const { return m_DisplayConversion; }

    // The progress sheet's Cancel.
    void cancelConversion();
    bool isConversionCancelled() const { return m_Cancelled.load() != 0; }

    // Cancels a running conversion and waits for its thread, serving its calls to the main thread.
    void Shutdown();

    // The record the command that runs is checked against (main thread at its start).
    const SourceFileRecord &CommandSource() const { return m_CommandSource; }

signals:
    // On the main thread, once the conversion thread has ended.
    void conversionFinished();

private:
    bool Start(const ConversionOptions &options);
    void Run(const ConversionOptions &options);
    // On the main thread once the conversion thread has ended: shows the cached PDF it found whole.
    void ThreadEnded();
    // On the conversion thread: has the window read the PDF it is about to display.
    void ReadForDisplay(const std::filesystem::path &pdf);
    // Shows a cached PDF; false when it cannot be read as a PDF.
    bool ShowCachedPDF(const CachedPDF &cached);
    void Export(XPStoPDFConversionSettings &settings, ImageConversion *imageSettings,
                const ConversionOptions &options);
    bool ConvertXPStoAll(XPStoPDFConversionSettings &settings, const ConversionOptions &options,
                         bool inTempDirectory, std::filesystem::path &temporaryPDF, int64_t &startPage,
                         int64_t &endPage);
    bool ConvertPDFtoImage(ImageConversion &imageSettings, const ConversionOptions &options,
                           const std::filesystem::path &temporaryPDF, int64_t startPage, int64_t endPage);
    // The XPS engine writes the destination; a failed or cancelled run leaves nothing it started behind.
    bool RunEngine(XPStoPDFConversionSettings &settings, const ConversionDestination &destination,
                   bool folderOutput);
    // A warning naming the images the run left out for their size, those not named before for this
    // document; nothing when there are none.
    void AlertOnImagesLeftOut(const std::vector<std::string> &parts);
    // The success alert; `written` names the one file the run wrote, empty for several.
    void AlertOnSuccessConversion(int32_t conversionType, const std::filesystem::path &folder,
                                  const std::filesystem::path &written);
    void OnPageProgress(int64_t pageNumber);
    // Runs `step` on the main thread and waits for it; skipped once the document is shutting down or
    // while it has no window.
    template <typename Step> void OnMainThread(Step step);
    // Has the main thread run `step` in turn after the steps asked for before, without waiting.
    template <typename Step> void PostToMainThread(Step step);

    static void ProgressCallback(void *context, int64_t pageNumber);

    DocumentUI *m_UI;
    std::filesystem::path m_FilePath;
    std::optional<SourceInfo> m_Source;
    std::filesystem::path m_DestinationURL;
    std::filesystem::path m_DisplayDestination;
    CacheFileRecord m_DisplayRecord;
    SourceFileRecord m_DisplaySource;
    // The XPS file as the running conversion for viewing found it before it started (conversion thread).
    SourceFileRecord m_ConvertedSource;
    // The XPS file the running command converts: the one shown when it started.
    SourceFileRecord m_CommandSource;
    // Set by a command's thread when the file was not the one shown.
    std::atomic<bool> m_SourceChanged{false};
    // The running conversion for viewing replaces pages shown: a cancel keeps them.
    bool m_Reloading = false;
    // The PDF converted earlier that the conversion for viewing checks, and the one it found whole.
    CachedPDF m_Cached;
    std::optional<CachedPDF> m_WholeCache;
    // Why the running conversion's output could not be made or written: the system's error number; 0 when
    // it was not the output's fault (conversion thread only).
    int m_OutputError = 0;
    // The files and folders the running export made (conversion thread only).
    std::vector<std::filesystem::path> m_RunOutput;
    std::unique_ptr<XProgressInfo> m_ProgressInfo;
    std::unique_ptr<QThread> m_Thread;
    // From the start of a thread until its end is handled on the main thread (main thread only).
    bool m_Running = false;
    std::atomic<int32_t> m_Cancelled{0};
    std::atomic<bool> m_DisplayConversion{false};
    bool m_ShuttingDown = false; // main thread only
    // The image parts named in a warning so far (conversion thread only).
    std::set<std::string> m_ImagesLeftOutShown;
};
