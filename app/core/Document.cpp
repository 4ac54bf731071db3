/*
 * Runs one conversion of an XPS file at a time on its own worker thread and reports it to the
 * window. Start makes the thread, which runs Run; Run fills the engine settings for the command
 * and calls Export, which goes through ConvertXPStoAll and RunEngine (the engine under EngineLock,
 * writing through XSafeOutputFile or a staging folder) and, for page images, ConvertPDFtoImage,
 * then alerts. The worker reaches the window through OnMainThread, which waits, and
 * PostToMainThread, which does not; both skip their step once m_ShuttingDown is set. ThreadEnded,
 * on the main thread, clears the run state and shows a cached PDF found whole.
 */
#include "core/Document.h"

#include "FVUtil.h"
#include "XException.h"
#include "controls/CustomAlert.h"
#include "convert/XPSConvert.h"
#include "core/ConversionSettings.h"
#include "core/EngineLock.h"
#include "core/XPSFileTypes.h"
#include "pdftoimages/PDFToImages.h"
#include "platform/LocalizedString.h"
#include "platform/PathText.h"
#include "platform/QThreadStart.h"
#include "stream/StagingFolder.h"
#include "stream/XSafeOutputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QThread>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace {

// The conversion thread gets a 16 MiB stack, set in Start.
constexpr uint32_t kConversionStackSize = 16 * 1024 * 1024;
// Stored in the conversion type after page images were made, to choose the success message.
constexpr int32_t kImagesConvertedType = 10;

// Relies on the extraction types forming one contiguous range from the JPEG type to the BMP type.
bool IsExtractionType(int32_t type) {
    return type >= kXPSExtractJPEGImages && type <= kXPSExtractBMPImages;
}

// Errors are dropped: a path already gone, or one that cannot be removed, is left without report.
void RemoveAll(const std::filesystem::path &path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

// Has `convert` write a folder of files into a hidden folder inside the destination folder; the files move
// into it, under new names, only when it succeeded, and `runOutput` then holds the per-file folder made for
// the run, else the files moved. A failed or cancelled run leaves the destination as it was: only the hidden
// folder goes, and the per-file folder made for the run when nothing else is in it. A file that cannot be
// moved in fails the run.
bool ConvertIntoFolder(const ConversionDestination &destination,
                       const std::function<bool(const std::filesystem::path &)> &convert,
                       std::vector<std::filesystem::path> &runOutput) {
    StagingFolder staging;
    // A staging folder that cannot be made skips `convert` and goes straight to the cleanup below.
    bool converted = staging.Make(destination.url, "folivo") && convert(staging.Path());
    if (converted) {
        std::vector<std::filesystem::path> moved = staging.MoveInto(false);
        // A file still in the staging folder fails the run even when others moved.
        converted = !staging.LeftFilesBehind();
        runOutput =
            destination.createdFolder.empty() ? std::move(moved) : std::vector{destination.createdFolder};
    }
    staging.Remove();
    // rmdir removes only an empty directory, so a per-file folder that holds anything else is
    // kept.
    if (!converted && !destination.createdFolder.empty())
        ::rmdir(destination.createdFolder.c_str());
    return converted;
}

// The kit's page-image records: the page range of the temporary PDF and the base of the file names.
void PrepareImageRecord(ImageConversion &conversion, const std::filesystem::path &temporaryPDF,
                        const std::filesystem::path &source) {
    conversion.sourceURL = temporaryPDF;
    conversion.options.password.reset();
    conversion.baseName = GetBaseNameStringFromURL(source);
}

// The message of a conversion for viewing that failed: its output's cause when it was the output's (a full
// disk, no permission), else the file's.
QString ViewingFailureMessage(const QString &document, int outputError, const std::filesystem::path &folder) {
    // EEXIST, like 0, is not taken as the output's cause, so only the document is named.
    if (outputError == 0 || outputError == EEXIST)
        return LocalizedString("ViewFailedMsg").arg(document);
    return LocalizedString("ViewOutputFailedMsg")
        .arg(document, QDir::toNativeSeparators(PathText(folder)),
             QString::fromLocal8Bit(std::strerror(outputError)));
}

} // namespace

// Reports the engine's progress to the main thread without waiting.
class DocumentProgressTarget : public ProgressTarget {
public:
    explicit DocumentProgressTarget(Document *document) : m_Document(document) {}
    // Cancel queries from the image kit read the document's own flag.
    bool IsConversionCancelled() override { return m_Document->isConversionCancelled(); }
    Document *document() const { return m_Document; }

private:
    Document *m_Document;
};

Document::Document(DocumentUI *ui, QObject *parent)
    : QObject(parent), m_UI(ui), m_ProgressInfo(std::make_unique<XProgressInfo>()) {
    // The engine calls the static ProgressCallback with this document as its context.
    m_ProgressInfo->progressCallback = &Document::ProgressCallback;
    m_ProgressInfo->progressContext = this;
}

Document::~Document() {
    // Shutdown waits for the thread, so Run never outlives the object it works on.
    Shutdown();
}

bool Document::ReadFromURL(const std::filesystem::path &path) {
    m_FilePath = path;
    // A file with no readable pages fails the read and leaves m_Source as it was.
    return ProcessPreInfoForXPSFile() != 0;
}

int64_t Document::ProcessPreInfoForXPSFile() {
    if (m_FilePath.empty())
        return 0;
    const int64_t count = GetXPSPageCount(m_FilePath);
    if (count < 1)
        return 0;
    m_Source = SourceInfo{m_FilePath, count};
    return count;
}

QString Document::docTitle() const {
    return PathText(m_FilePath.filename());
}

QString Document::baseTitle() const {
    return PathText(m_FilePath.stem());
}

bool Document::IsConverting() const {
    return m_Running;
}

bool Document::StartViewingConversion(const CachedPDF &cached) {
    if (IsConverting())
        return false;
    // Set before the thread exists, because Run reads it on the worker.
    m_Cached = cached;
    ConversionOptions options;
    options.command = ConversionCommand::View;
    return Start(options);
}

bool Document::StartCommand(const ConversionOptions &options) {
    // Viewing goes only through StartViewingConversion; a command needs a file with pages.
    if (!m_Source || options.command == ConversionCommand::View || IsConverting())
        return false;
    // Taken now so that RunEngine can tell whether the file was replaced after it was shown.
    m_CommandSource = m_DisplaySource;
    return Start(options);
}

bool Document::FileChangedSinceShown() const {
    const SourceFileRecord now = RecordOfSource(m_FilePath);
    // An unset record on either side, from an unreadable file or from nothing shown yet, counts as
    // unchanged.
    return now.IsSet() && m_DisplaySource.IsSet() && now != m_DisplaySource;
}

bool Document::Reload() {
    if (IsConverting() || m_ShuttingDown || m_FilePath.empty())
        return false;
    const int64_t pages = GetXPSPageCount(m_FilePath);
    if (pages < 1)
        return false;
    m_Source = SourceInfo{m_FilePath, pages};
    // Only a reload over pages already shown is marked, so that a failure or a cancel keeps those
    // pages.
    m_Reloading = !m_DisplayDestination.empty();
    return StartViewingConversion();
}

bool Document::Start(const ConversionOptions &options) {
    if (IsConverting() || m_ShuttingDown)
        return false;
    // Reset before the thread exists, so the worker never sees the previous run's cancel or source
    // change.
    m_Cancelled.store(0);
    m_SourceChanged.store(false);
    m_DisplayConversion.store(options.command == ConversionCommand::View);
    m_DestinationURL = options.folder;
    // `options` is captured by value, so the worker keeps its own copy.
    m_Thread.reset(QThread::create([this, options] { Run(options); }));
    m_Thread->setStackSize(kConversionStackSize);
    connect(m_Thread.get(), &QThread::finished, this, &Document::ThreadEnded);
    // Set before the start, so IsConverting already refuses a second Start.
    m_Running = true;
    if (StartQThread(*m_Thread))
        return true;
    // The system refused the thread: nothing runs, and the window says so once it is there.
    m_Thread.reset();
    m_Running = false;
    // Reads and clears the viewing flag in one step.
    const bool viewing = m_DisplayConversion.exchange(false);
    const QString message = LocalizedString("NoThreadMsg").arg(docTitle());
    PostToMainThread([this, viewing, message] {
        // With no pages shown yet, the viewing failure is shown; otherwise a plain warning
        // appears.
        if (viewing && m_DisplayDestination.empty())
            m_UI->ShowViewingFailure(message);
        else
            m_UI->ShowAlert(message, QString(), LocalizedString("OkButtonString"), QString(),
                            CustomAlert::kWarningStyle);
    });
    // Queued, so listeners hear of the end after Start has returned, as they would after a thread
    // that ran.
    QMetaObject::invokeMethod(this, &Document::conversionFinished, Qt::QueuedConnection);
    return false;
}

void Document::cancelConversion() {
    // The engine watches the flag in the progress record; the rest of this class watches
    // m_Cancelled.
    m_Cancelled.store(1);
    m_ProgressInfo->cancelRequested.store(1);
}

void Document::Shutdown() {
    if (!m_Thread)
        return;
    // With this set, the guarded steps of OnMainThread and PostToMainThread do nothing, so the
    // worker runs on to its end without the window.
    m_ShuttingDown = true;
    cancelConversion();
    // The thread may be waiting for a step on this thread: serve those until it ends.
    while (!m_Thread->wait(10))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <typename Step> void Document::OnMainThread(Step step) {
    auto guarded = [this, step] {
        if (!m_ShuttingDown && m_UI)
            step();
    };
    // On the main thread the step runs at once, since a blocking queued call to one's own thread
    // would never return; from the worker, the call waits until the main thread has run the step.
    if (QThread::currentThread() == thread())
        guarded();
    else
        QMetaObject::invokeMethod(this, guarded, Qt::BlockingQueuedConnection);
}

void Document::ReadForDisplay(const std::filesystem::path &pdf) {
    // The window is asked for on the main thread, where it is attached.
    DocumentUI *ui = nullptr;
    // The pointer is read on the main thread; ReadConvertedPDF itself then runs on the calling
    // thread.
    OnMainThread([this, &ui] { ui = m_UI; });
    if (ui)
        ui->ReadConvertedPDF(pdf);
}

template <typename Step> void Document::PostToMainThread(Step step) {
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            if (!m_ShuttingDown && m_UI)
                step();
        },
        Qt::QueuedConnection);
}

// Called on the engine's thread; the page number is copied into a queued call, so the window is
// updated on the main thread.
void Document::ProgressCallback(void *context, int64_t pageNumber) {
    auto *document = static_cast<Document *>(context);
    QMetaObject::invokeMethod(
        document, [document, pageNumber] { document->OnPageProgress(pageNumber); }, Qt::QueuedConnection);
}

void Document::OnPageProgress(int64_t pageNumber) {
    if (m_ShuttingDown || !m_UI)
        return;
    // A viewing run reports reading; a command reports processing.
    const char *key = m_DisplayConversion.load() ? "ReadingPage" : "ProcessingPage";
    m_UI->UpdatePageProgressStatus(LocalizedString(key).arg(pageNumber));
}

void Document::Run(const ConversionOptions &options) {
    XPStoPDFConversionSettings settings;
    switch (options.command) {
    case ConversionCommand::View:
        // A cache still of its recorded size and digest is shown without converting.
        if (!m_Cached.path.empty() && IsRecordedFile(m_Cached.path, m_Cached.record)) {
            // Shown once this thread has ended.
            ReadForDisplay(m_Cached.path);
            // Handed to ThreadEnded through m_WholeCache; m_Cached is emptied either way.
            m_WholeCache = std::exchange(m_Cached, {});
            break;
        }
        m_Cached = {};
        // Taken before the engine reads the file: a change made meanwhile makes the PDF another file's.
        m_ConvertedSource = RecordOfSource(m_FilePath);
        settings.conversionType = kXPSConvertToPDF;
        GetXPStoAllConversionSettings(settings, options, m_ProgressInfo.get());
        // Viewing ignores the panel and uses compression tag 1 at quality 1.0.
        settings.pdfImageCompression = 1;
        settings.quality = 1.0;
        Export(settings, nullptr, options);
        break;
    case ConversionCommand::SaveAsPDF:
        settings.conversionType = kXPSConvertToPDF;
        GetXPStoAllConversionSettings(settings, options, m_ProgressInfo.get());
        Export(settings, nullptr, options);
        break;
    case ConversionCommand::ConvertAsImages: {
        // Filled as an extraction, so the temporary PDF keeps its images as they are.
        settings.conversionType = kXPSExtractJPEGImages;
        // With a non-PDF type this call sets compression and quality to 0; the type is switched
        // back afterwards.
        GetXPStoAllConversionSettings(settings, options, m_ProgressInfo.get());
        settings.conversionType = kXPSConvertToPDF;
        ImageConversion imageSettings;
        GetConversionSettings(imageSettings, options);
        Export(settings, &imageSettings, options);
        break;
    }
    case ConversionCommand::ConvertToText:
        settings.conversionType = options.textType;
        GetXPStoAllConversionSettings(settings, options, m_ProgressInfo.get());
        Export(settings, nullptr, options);
        break;
    case ConversionCommand::ExtractImages:
        settings.conversionType = ExtractionTypeForImageFormat(options.imageFormat);
        GetXPStoAllConversionSettings(settings, options, m_ProgressInfo.get());
        // Only JPEG and JPEG 2000 extraction take the slider's quality; the others keep the 0 set
        // above.
        if (settings.conversionType == kXPSExtractJPEGImages ||
            settings.conversionType == kXPSExtractJPEG2000Images)
            settings.quality = options.imageQuality;
        Export(settings, nullptr, options);
        break;
    }
    // Cleared at the end of every command, so the flag tells only of a run under way.
    m_DisplayConversion.store(false);
}

void Document::ThreadEnded() {
    // Waits until the thread has fully returned before the run counts as over.
    m_Thread->wait();
    m_Running = false;
    m_Reloading = false;
    // A cached PDF found whole is shown once no thread runs, so the commands answer as soon as it is.
    const std::optional<CachedPDF> whole = std::exchange(m_WholeCache, std::nullopt);
    // m_Running is already false here, so a cache the window refuses starts a fresh viewing
    // conversion at once.
    if (whole && m_UI && !m_ShuttingDown && !isConversionCancelled() && !ShowCachedPDF(*whole))
        StartViewingConversion();
    emit conversionFinished();
}

bool Document::ShowCachedPDF(const CachedPDF &cached) {
    // Set before DisplayConvertedXPSFile and cleared on refusal, so the three fields describe
    // either the shown cache or nothing.
    m_DisplayDestination = cached.path;
    m_DisplayRecord = cached.record;
    m_DisplaySource = cached.source;
    if (m_UI->DisplayConvertedXPSFile(cached.path)) {
        m_UI->AddFileToCollections();
        return true;
    }
    m_DisplayDestination.clear();
    m_DisplayRecord = {};
    m_DisplaySource = {};
    return false;
}

void Document::Export(XPStoPDFConversionSettings &settings, ImageConversion *imageSettings,
                      const ConversionOptions &options) {
    m_Cancelled.store(0);
    m_OutputError = 0;
    const bool viewing = m_DisplayConversion.load();
    // Copied now because, for viewing, ConvertXPStoAll replaces m_DestinationURL with the cache
    // path, and it is cleared at the end.
    const std::filesystem::path chosenFolder = m_DestinationURL;
    bool succeeded = false;
    std::vector<std::string> imagesLeftOut;
    // The sheet comes up while the conversion starts.
    PostToMainThread([this] { m_UI->BeginProgressSheet(); });
    // The sheet posted above is closed even when nothing runs.
    if (isConversionCancelled() || !m_Source) {
        OnMainThread([this] { m_UI->EndProgressSheet(); });
    } else {
        std::filesystem::path temporaryPDF;
        int64_t startPage = settings.startPage;
        int64_t endPage = settings.endPage;
        XPStoPDFConversionSettings copy = settings;
        copy.progressInfo = settings.progressInfo;
        succeeded =
            ConvertXPStoAll(copy, options, imageSettings != nullptr, temporaryPDF, startPage, endPage);
        // The engine records the names in the copy it was given.
        imagesLeftOut = std::move(copy.imagesLeftOut);
        if (succeeded && imageSettings)
            succeeded = ConvertPDFtoImage(*imageSettings, options, temporaryPDF, startPage, endPage);
        OnMainThread([this] { m_UI->EndProgressSheet(); });
    }
    const bool cancelled = isConversionCancelled();
    if (succeeded && !cancelled && !viewing) {
        AlertOnImagesLeftOut(imagesLeftOut);
        // Marks an image run so that AlertOnSuccessConversion picks the image message.
        if (imageSettings)
            settings.conversionType = kImagesConvertedType;
        const int32_t type = settings.conversionType;
        // A run that wrote one file names it.
        std::filesystem::path written;
        std::error_code error;
        // For example, a single new PDF is named, while a per-file folder or several extracted
        // files are not.
        if (m_RunOutput.size() == 1 && std::filesystem::is_regular_file(m_RunOutput.front(), error))
            written = m_RunOutput.front();
        OnMainThread(
            [this, type, chosenFolder, written] { AlertOnSuccessConversion(type, chosenFolder, written); });
    }
    if (viewing && !m_DestinationURL.empty()) {
        const std::filesystem::path cache = m_DestinationURL;
        if (succeeded && !cancelled) {
            ReadForDisplay(cache);
            bool shown = false;
            // OnMainThread waits for the step, so `shown` holds the window's answer when it
            // returns.
            OnMainThread([this, cache, &shown] {
                m_DisplayDestination = cache;
                m_DisplayRecord = {};
                m_DisplaySource = {};
                shown = m_UI->DisplayConvertedXPSFile(cache);
            });
            // What the cache is as committed, so that it is shown again only while it is that file: made once
            // it shows, and kept in Collections with it.
            if (shown) {
                // The digest is read on this thread; only the finished record is handed to the
                // main thread.
                const CacheFileRecord record = RecordOfFile(cache);
                OnMainThread([this, record] {
                    m_DisplayRecord = record;
                    m_DisplaySource = m_ConvertedSource;
                    m_UI->AddFileToCollections();
                });
            }
            // The sync that RunEngine put off with Sync::Later happens here, after the cache is
            // shown.
            XSafeOutputFile::SyncToDisk(cache);
            AlertOnImagesLeftOut(imagesLeftOut);
        } else if (!cancelled) {
            // m_OutputError from RunEngine picks the message: with a system error, the folder and
            // its cause are named.
            const QString message = ViewingFailureMessage(docTitle(), m_OutputError, cache.parent_path());
            OnMainThread([this, message] {
                // A file gone while it was converted again leaves the pages shown before.
                if (!m_Reloading || RecordOfSource(m_FilePath).IsSet())
                    m_UI->ShowViewingFailure(message);
            });
        } else {
            // A cancel that came after the engine finished still leaves no cache file.
            std::error_code ignored;
            std::filesystem::remove(cache, ignored);
        }
    }
    // Set by RunEngine when the file shown was replaced, in which case the command gave nothing.
    if (!viewing && !cancelled && m_SourceChanged.load()) {
        const QString title = LocalizedString("SourceChangedTitle").arg(docTitle());
        OnMainThread([this, title] {
            m_UI->ShowAlert(title, LocalizedString("SourceChangedMsg"), LocalizedString("OkButtonString"),
                            QString(), CustomAlert::kWarningStyle);
        });
    }
    m_DestinationURL.clear();
    // Taken and emptied, so the next run starts with no output of its own.
    const std::vector<std::filesystem::path> output = std::exchange(m_RunOutput, {});
    if (cancelled) {
        // A cancel that came after the output was complete still leaves nothing behind.
        for (const std::filesystem::path &made : output)
            RemoveAll(made);
        // Cancelling the conversion of a replaced file keeps the pages shown before.
        bool keepWindow = false;
        // Read on the main thread, where m_Reloading and the display fields are set.
        OnMainThread([this, &keepWindow] { keepWindow = m_Reloading && !m_DisplayDestination.empty(); });
        if (!keepWindow)
            OnMainThread([this] { m_UI->CloseDocumentWindowOnCancel(); });
    }
}

bool Document::ConvertXPStoAll(XPStoPDFConversionSettings &settings, const ConversionOptions &options,
                               bool inTempDirectory, std::filesystem::path &temporaryPDF, int64_t &startPage,
                               int64_t &endPage) {
    const bool viewing = m_DisplayConversion.load();
    const int32_t type = settings.conversionType;
    std::optional<ConversionDestination> destination;
    bool folderOutput = false;
    if (viewing) {
        // Viewing writes a new temporary PDF in the application support folder; the path becomes
        // m_DestinationURL, which Export reads back.
        destination = ConversionDestination{
            GetTemporaryURLInDirectory(GetApplicationSupportFolder("Folivo-Files"), "XPStoPDF", "pdf"),
            {},
            {},
            {}};
        m_DestinationURL = destination->url;
    } else if (inTempDirectory) {
        // Page images first need a temporary PDF outside the destination, which ConvertPDFtoImage
        // removes.
        destination = ConversionDestination{GetTemporaryURLWithPrefix("XPStoPDF"), {}, {}, {}};
    } else if (IsExtractionType(type)) {
        // Extraction writes files into a folder, so no extension is given and the files go through
        // a staging folder.
        destination = GetDestinationURL(m_Source->filePath, m_DestinationURL, options.perFileFolder, {});
        folderOutput = true;
    } else {
        // Every other non-extraction type, such as text, gets a .txt file.
        const char *extension = type == kXPSConvertToPDF ? "pdf" : "txt";
        destination = GetDestinationURL(m_Source->filePath, m_DestinationURL, false, extension);
    }
    // nullopt when the folder cannot be made; nothing has run, and Export only closes the sheet.
    if (!destination)
        return false;
    settings.sourceURL = m_Source->filePath;

    const int64_t pages = m_Source->numOfPages;
    const QString label = LocalizedString(viewing ? "Reading" : "Processing");
    PostToMainThread([this, pages, label] { m_UI->ResetPageProcessingProgressBar(pages, label); });

    const bool converted = RunEngine(settings, *destination, folderOutput);
    if (converted && inTempDirectory)
        temporaryPDF = destination->url;
    // Read back after the engine ran; the image step uses these values.
    startPage = settings.startPage;
    endPage = settings.endPage;
    return converted;
}

bool Document::RunEngine(XPStoPDFConversionSettings &settings, const ConversionDestination &destination,
                         bool folderOutput) {
    // A command converts the file shown: one replaced before or while the engine reads it gives nothing.
    const bool command = !m_DisplayConversion.load();
    const auto isFileShown = [this, command] {
        // Only a command is checked; a viewing run converts whatever file is there.
        if (command && m_CommandSource.IsSet() && RecordOfSource(m_FilePath) != m_CommandSource) {
            m_SourceChanged.store(true);
            return false;
        }
        return true;
    };
    auto convert = [this, &settings, &isFileShown](const std::filesystem::path &output) {
        settings.destinationURL = output;
        if (!isFileShown())
            return false;
        bool converted = false;
        {
            // The engine runs only under EngineLock's recursive mutex, one conversion at a time
            // across all its holders.
            std::lock_guard<std::recursive_mutex> lock(EngineLock());
            converted = ConvertXPSFile(&settings, nullptr);
        }
        // A cancel or a replacement during the engine's run fails the run, so its output is
        // discarded.
        return converted && !isConversionCancelled() && isFileShown();
    };
    if (!folderOutput) {
        // The engine writes a temporary file that takes the destination's place only once complete.
        XSafeOutputFile output;
        // A destination with an extension is a new file; without one it is the cache path, opened
        // against the source.
        const bool newFile = !destination.newFileExtension.empty();
        try {
            if (newFile)
                output.OpenNew(destination.url, destination.newFileBaseName, destination.newFileExtension);
            else
                output.Open(destination.url, m_Source->filePath);
            // The viewer's cache is shown before it reaches the disk: a cache lost in a crash is made again.
            const XSafeOutputFile::Sync sync = m_DisplayConversion.load()
                                                   ? XSafeOutputFile::Sync::Later
                                                   : XSafeOutputFile::Sync::BeforeNaming;
            if (convert(output.WritePath())) {
                // Commit can still fail; its error is kept for the viewing failure message.
                if (output.Commit(sync)) {
                    if (newFile)
                        m_RunOutput.push_back(output.CommittedPath());
                    return true;
                }
                m_OutputError = output.Error();
            } else {
                // A failed engine run reports its own output error through the settings.
                m_OutputError = settings.outputError;
            }
        } catch (const XException &e) {
            if (e.code == kOutputIsSource)
                return false;
            // errno is the fallback when the output file recorded no error.
            m_OutputError = output.Error() != 0 ? output.Error() : errno;
        }
        output.Discard();
        // The cache file made for this run goes too.
        if (!newFile)
            RemoveAll(destination.url);
        return false;
    }
    // Extraction output goes through the staging folder instead.
    return ConvertIntoFolder(destination, convert, m_RunOutput);
}

bool Document::ConvertPDFtoImage(ImageConversion &imageSettings, const ConversionOptions &options,
                                 const std::filesystem::path &temporaryPDF, int64_t startPage,
                                 int64_t endPage) {
    std::optional<ConversionDestination> destination =
        GetDestinationURL(m_Source->filePath, m_DestinationURL, options.perFileFolder, {});
    if (!destination)
        return false;
    PrepareImageRecord(imageSettings, temporaryPDF, m_Source->filePath);
    DocumentProgressTarget target(this);
    imageSettings.progressCallback.object = &target;
    // A lambda without captures, so it converts to the plain function the kit stores; it reaches
    // the document through the target.
    imageSettings.progressCallback.selector = [](ProgressTarget *object, int64_t pageNumber) {
        ProgressCallback(static_cast<DocumentProgressTarget *>(object)->document(), pageNumber);
    };
    imageSettings.pageRangeGiven = 0;
    int64_t maximum = m_Source->numOfPages;
    // For example, with pages 3 to 7 the kit is told all pages with pageRangeGiven 1, first 3 and
    // last 7, and the bar counts 5.
    if (imageSettings.options.pageRangeType != kXPSAllPages) {
        imageSettings.options.pageRangeType = kXPSAllPages;
        imageSettings.pageRangeGiven = 1;
        imageSettings.options.firstPage = startPage;
        imageSettings.options.lastPage = endPage;
        maximum = endPage - startPage + 1;
    }
    const QString label = LocalizedString("Processing");
    OnMainThread([this, maximum, label] { m_UI->ResetPageProcessingProgressBar(maximum, label); });

    const bool converted = ConvertIntoFolder(
        *destination,
        [&](const std::filesystem::path &folder) {
            imageSettings.destinationURL = folder;
            return ConvertPDFToImages(&imageSettings) && !isConversionCancelled();
        },
        m_RunOutput);
    // The temporary PDF is removed whether or not the images were made.
    RemoveAll(temporaryPDF);
    return converted;
}

void Document::AlertOnImagesLeftOut(const std::vector<std::string> &parts) {
    // A long list is cut short.
    constexpr qsizetype kNamesShown = 10;
    QStringList names;
    // m_ImagesLeftOutShown keeps each name alerted only once for the document's life, duplicates
    // in `parts` included.
    for (const std::string &part : parts)
        if (m_ImagesLeftOutShown.insert(part).second)
            names.append(QStringLiteral("“%1”").arg(QString::fromStdString(part)));
    if (names.isEmpty())
        return;
    // With 14 new names, the first 10 are listed and ShortenedList is told of 14.
    const QString list = ShortenedList(names.mid(0, kNamesShown), names.size());
    const QString title = LocalizedString("ImagesLeftOutTitle").arg(docTitle());
    const QString message = LocalizedString("ImagesLeftOutMsg").arg(list);
    OnMainThread([this, title, message] {
        m_UI->ShowAlert(title, message, LocalizedString("OkButtonString"), QString(),
                        CustomAlert::kWarningStyle);
    });
}

void Document::AlertOnSuccessConversion(int32_t conversionType, const std::filesystem::path &folder,
                                        const std::filesystem::path &written) {
    // The extraction message is the default, for every type not matched below.
    const char *key = "XPStoImageExtractSuccessMsg";
    if (conversionType == kImagesConvertedType)
        key = "XPStoImageConvertSuccessMsg";
    else if (conversionType == kXPSConvertToPDF)
        key = "QueltoSuccessMsg";
    else if (conversionType == kXPSConvertToUTF8Text || conversionType == kXPSConvertToUTF16Text)
        key = "XPStoTextSuccessMsg";
    // Success is news, not a warning.
    const QString message = written.empty()
                                ? QString()
                                : LocalizedString("SavedFileMsg")
                                      .arg(PathText(written.filename()), PathText(written.parent_path()));
    const int64_t answer =
        m_UI->ShowAlert(LocalizedString(key), message, LocalizedString("OkButtonString"),
                        LocalizedString("OpenDestinationTitle"), CustomAlert::kInformationalStyle);
    // Opens the chosen folder, not the per-file folder or the written file's own folder.
    if (answer == 0)
        m_UI->OpenDestination(folder);
}
