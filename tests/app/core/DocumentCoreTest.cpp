// The document core without a window: the conversion for viewing into the cache folder, the four
// commands into a scratch folder, cancellation, failures, settings, numeric fields and the alert.

#include "AnotherUsersFiles.h"
#include "AppTestCase.h"
#include "FileBytes.h"
#include "PNGBytes.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "XPSPackageBuilder.h"
#include "controls/CustomAlert.h"
#include "controls/NumberFields.h"
#include "convert/XPSConvert.h"
#include "core/ConversionSettings.h"
#include "core/Document.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace {

// Stands in for the window and records what the document asked of it.
struct RecordingUI : DocumentUI {
    // Labels passed to ResetPageProcessingProgressBar and UpdatePageProgressStatus, in the order
    // they came.
    std::vector<QString> resets, updates;
    // PDFs passed to DisplayConvertedXPSFile and folders passed to OpenDestination; tests compare
    // these against paths under the cache or the scratch folder.
    std::vector<std::filesystem::path> displayed, opened;
    // The last message given to ShowViewingFailure; it stays empty when viewing did not fail.
    QString failure;
    bool closed = false;
    // How many times the progress sheet was opened and closed; a cached PDF shown without
    // converting leaves begun at 0.
    int begun = 0, ended = 0;
    // Title and style of the last alert only; tests that expect no alert check that the title is
    // still empty.
    QString alertTitle;
    uint64_t alertStyle = CustomAlert::kWarningStyle;
    // Every alert: its title, message and style, and how many PDFs had been displayed before it.
    struct Alert {
        QString title, message;
        uint64_t style;
        size_t displayedBefore;
    };
    std::vector<Alert> alerts;
    // What every ShowAlert call returns; 1 by default, and 0 where a test wants the alternate
    // button that opens the folder.
    int64_t answer = 1;
    // When set, the document is cancelled from inside every progress reset, so the cancel lands
    // while the run is under way.
    Document *cancelAtReset = nullptr;
    // The folder whose visible entries are noted when the conversion starts.
    std::filesystem::path watched;
    // One entry per reset while watched is set: the names in that folder at that moment, leaving
    // out those that start with a dot.
    std::vector<std::vector<std::string>> seenAtReset;

    void BeginProgressSheet() override { ++begun; }
    void ResetPageProcessingProgressBar(std::optional<int64_t>, const QString &label) override {
        resets.push_back(label);
        if (!watched.empty()) {
            std::vector<std::string> visible;
            for (const std::string &name : FileNames(watched))
                if (!name.starts_with('.'))
                    visible.push_back(name);
            seenAtReset.push_back(visible);
        }
        // Cancelling from within the callback means the run is stopped from its own progress
        // report rather than from outside.
        if (cancelAtReset)
            cancelAtReset->cancelConversion();
    }
    // Called with each progress report until it answers true.
    std::function<bool()> atUpdate;
    void UpdatePageProgressStatus(const QString &label) override {
        updates.push_back(label);
        // The hook is dropped once it answers true, so its actions happen only once even though
        // updates keep coming.
        if (atUpdate && atUpdate())
            atUpdate = nullptr;
    }
    void EndProgressSheet() override { ++ended; }
    int64_t ShowAlert(const QString &title, const QString &message, const QString &, const QString &,
                      uint64_t style) override {
        alertTitle = title;
        alertStyle = style;
        // displayedBefore records how many PDFs had been displayed when the alert came, so a test
        // can tell whether the warning followed the display.
        alerts.push_back({title, message, style, displayed.size()});
        return answer;
    }
    void OpenDestination(const std::filesystem::path &folder) override { opened.push_back(folder); }
    // The document's record of its PDF when the PDF was put into the view, and each time Collections was
    // asked to take the file; and whether the view takes the PDF.
    const Document *recorded = nullptr;
    // Snapshots of the document's PDF record, taken only while recorded points at a document.
    std::vector<CacheFileRecord> recordsAtDisplay, recordsInCollections;
    // Returned from DisplayConvertedXPSFile; false makes the view refuse the PDF.
    bool displayTakes = true;
    // The PDFs read for display, and whether each was read off the main thread before it was displayed.
    std::vector<std::filesystem::path> read;
    std::vector<bool> readAway;
    void ReadConvertedPDF(const std::filesystem::path &pdf) override {
        read.push_back(pdf);
        // True only when the read ran off the main thread and the same path was not yet among the
        // displayed PDFs.
        readAway.push_back(QThread::currentThread() != QCoreApplication::instance()->thread() &&
                           std::find(displayed.begin(), displayed.end(), pdf) == displayed.end());
    }
    bool DisplayConvertedXPSFile(const std::filesystem::path &pdf) override {
        displayed.push_back(pdf);
        if (recorded)
            recordsAtDisplay.push_back(recorded->PDFFileRecord());
        return displayTakes;
    }
    void AddFileToCollections() override {
        if (recorded)
            recordsInCollections.push_back(recorded->PDFFileRecord());
    }
    void ShowViewingFailure(const QString &message) override { failure = message; }
    void CloseDocumentWindowOnCancel() override { closed = true; }
};

// A package of `pages` pages, each with a line and an image of a few pixels.
void WriteManyPagesPackage(const std::filesystem::path &path, int pages) {
    // A 4 by 4 image in two colours that alternate with the parity of x + y.
    const std::string png =
        MakeColorPNG(4, 4, [](uint32_t x, uint32_t y) { return (x + y) % 2 ? 0xFF0000u : 0xFFu; });
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    // Every page carries the same rectangle filled with the one image, so the pages differ only in
    // their position.
    for (int page = 0; page < pages; ++page)
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
            XPSFlavor::XPS, R"(<Path Data="M 10,10 L 200,10 200,100 10,100 Z"><Path.Fill><ImageBrush )"
                            R"(ImageSource="/Images/dot.png" Viewbox="0,0,4,4" ViewboxUnits="Absolute" )"
                            R"(Viewport="10,10,190,90" ViewportUnits="Absolute"/></Path.Fill></Path>)"));
    // The image is stored once under the path that each page's ImageSource names.
    document.resources.emplace_back("/Images/dot.png", png);
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    builder.WriteTo(path.string());
}

void RunToEnd(Document &document) {
    // Blocks until the document no longer reports a conversion.
    QVERIFY(WaitFor([&] { return !document.IsConverting(); }));
    // Then handles events still queued, so displays and alerts posted near the end are recorded
    // before the checks.
    QCoreApplication::processEvents();
}

// A document reporting to a recording window, and the options of one command into a scratch folder.
struct CommandRun {
    ScratchFolder out;
    RecordingUI ui;
    Document document{&ui};
    ConversionOptions options;

    // Sets only the command and the scratch folder; every other option keeps its default until a
    // test changes it.
    explicit CommandRun(ConversionCommand command) {
        options.command = command;
        options.folder = out.Path();
    }
    // Runs the command with the options to its end; false when it does not start.
    bool Run() {
        // When StartCommand refuses, Run returns false without waiting; tests call Run twice on
        // one document to get numbered names.
        if (!document.StartCommand(options))
            return false;
        RunToEnd(document);
        return true;
    }
};

} // namespace

// init gives each test a fresh home and cleanup drops it, so the cache folder starts empty each
// time; the sample is made once for the whole class.
class DocumentCoreTest : public AppTestCase {
    Q_OBJECT

private slots:
    void initTestCase() { MakeSample("Sample.xps"); }
    void init() { FreshHome(); }
    void cleanup() { DropHome(); }

    // The sample has four pages; viewing writes one PDF into the cache, named with the prefix
    // XPStoPDF, that holds all four pages at 612 x 792 points.
    void viewingConversionWritesLetterPagesIntoTheCache() {
        RecordingUI ui;
        Document document(&ui);
        QVERIFY(document.ReadFromURL(m_Sample));
        QCOMPARE(document.sourceURLDict()->numOfPages, 4);
        QVERIFY(document.StartViewingConversion());
        RunToEnd(document);
        QCOMPARE(ui.displayed.size(), size_t(1));
        const std::filesystem::path pdf = ui.displayed[0];
        QCOMPARE(pdf.parent_path(), m_Home->CacheFolder());
        QVERIFY(pdf.filename().string().starts_with("XPStoPDF"));
        QCOMPARE(pdf.extension().string(), std::string(".pdf"));
        // The PDF is the only entry in the cache folder, so nothing else is left there after the
        // run.
        QCOMPARE(FileNames(m_Home->CacheFolder()), std::vector<std::string>{pdf.filename().string()});
        QCOMPARE(PDFPageCount(pdf), 4);
        for (int page = 1; page <= 4; ++page)
            QCOMPARE(PDFPageSize(pdf, page), std::string("612 x 792"));
        const std::string text = PDFText(pdf);
        QVERIFY(text.find("Folivo sample document") != std::string::npos);
        QVERIFY(text.find("Page 4 of 4") != std::string::npos);
        // Viewing resets the progress once, with "Reading…", and its last update names page 4, the
        // last page.
        QCOMPARE(ui.resets, std::vector<QString>{QStringLiteral("Reading…")});
        QCOMPARE(ui.updates.back(), QStringLiteral("Reading page 4"));
        QCOMPARE(ui.begun, 1);
        QCOMPARE(ui.ended, 1);
        QVERIFY(ui.alertTitle.isEmpty());
        QCOMPARE(document.PDFFilePath(), pdf);
    }

    // A PDF converted before is shown without converting while it is the file recorded at its commit;
    // given another record, the file is converted again.
    void aCachedPDFIsShownOnlyWhileItIsTheFileRecorded() {
        RecordingUI ui;
        Document document(&ui);
        QVERIFY(document.ReadFromURL(m_Sample));
        QVERIFY(document.StartViewingConversion());
        RunToEnd(document);
        QCOMPARE(ui.displayed.size(), size_t(1));
        const std::filesystem::path pdf = ui.displayed[0];
        // The record stored with the PDF must equal one made afresh from the file on disk,
        // including its byte size.
        const CacheFileRecord record = document.PDFFileRecord();
        QVERIFY(record.IsSet());
        QCOMPARE(record, RecordOfFile(pdf));
        QCOMPARE(record.size, qint64(std::filesystem::file_size(pdf)));
        // The XPS file as it was converted.
        const SourceFileRecord source = document.XPSFileRecord();
        QVERIFY(source.IsSet());
        QCOMPARE(source, RecordOfSource(m_Sample));
        QCOMPARE(source.size, qint64(std::filesystem::file_size(m_Sample)));

        RecordingUI again;
        Document shown(&again);
        QVERIFY(shown.ReadFromURL(m_Sample));
        // Given the PDF with the matching records, the document shows it without converting: begun
        // stays 0 and the same path is displayed.
        QVERIFY(shown.StartViewingConversion({pdf, record, source}));
        RunToEnd(shown);
        QCOMPARE(again.displayed, std::vector<std::filesystem::path>{pdf});
        QCOMPARE(again.begun, 0);
        QCOMPARE(shown.PDFFilePath(), pdf);
        QCOMPARE(shown.PDFFileRecord(), record);
        QCOMPARE(shown.XPSFileRecord(), source);

        CacheFileRecord other = record;
        // XOR with 1 always changes the first digest byte, so this record can no longer match the
        // file.
        other.digest[0] = char(other.digest[0] ^ 1);
        RecordingUI converted;
        Document third(&converted);
        QVERIFY(third.ReadFromURL(m_Sample));
        QVERIFY(third.StartViewingConversion({pdf, other, source}));
        RunToEnd(third);
        // The mismatch forces a new conversion, which writes a different file whose record is made
        // from that file.
        QCOMPARE(converted.begun, 1);
        QCOMPARE(converted.displayed.size(), size_t(1));
        QVERIFY(converted.displayed[0] != pdf);
        QCOMPARE(third.PDFFileRecord(), RecordOfFile(converted.displayed[0]));
    }

    // A new cache is read for display on the conversion thread and shows before its digest is made;
    // Collections takes the file with the record once it is, and a cache shown again with the record it was
    // found to match. A PDF the view refuses is not recorded.
    void aCacheShowsBeforeItsRecordIsMadeAndCollectionsTakesItWithTheRecord() {
        // Points the UI at the document so its records are snapshotted, starts viewing with the
        // given cache entry (empty for none) and expects exactly one display.
        const auto view = [this](RecordingUI &ui, Document &document, const CachedPDF &cached) {
            ui.recorded = &document;
            QVERIFY(document.ReadFromURL(m_Sample));
            QVERIFY(document.StartViewingConversion(cached));
            RunToEnd(document);
            QCOMPARE(ui.displayed.size(), size_t(1));
        };
        RecordingUI ui;
        Document document(&ui);
        view(ui, document, {});
        const std::filesystem::path pdf = ui.displayed[0];
        QCOMPARE(ui.read, std::vector<std::filesystem::path>{pdf});
        // The fresh PDF was read once, off the main thread, before it was displayed.
        QCOMPARE(ui.readAway, std::vector<bool>{true});
        // At display the record is still the default value, because the digest is made only
        // afterward.
        QCOMPARE(ui.recordsAtDisplay, std::vector<CacheFileRecord>{CacheFileRecord()});
        const CacheFileRecord record = RecordOfFile(pdf);
        QVERIFY(record.IsSet());
        // Collections receives the finished record, equal to one made from the file now.
        QCOMPARE(ui.recordsInCollections, std::vector<CacheFileRecord>{record});
        QCOMPARE(document.PDFFileRecord(), record);

        RecordingUI again;
        Document shown(&again);
        view(again, shown, {pdf, record, RecordOfSource(m_Sample)});
        QCOMPARE(again.displayed[0], pdf);
        QCOMPARE(again.read, std::vector<std::filesystem::path>{pdf});
        QCOMPARE(again.readAway, std::vector<bool>{true});
        // A cache that was matched before showing already has its record at display, and
        // Collections gets that same record.
        QCOMPARE(again.recordsAtDisplay, std::vector<CacheFileRecord>{record});
        QCOMPARE(again.recordsInCollections, std::vector<CacheFileRecord>{record});

        RecordingUI refusing;
        refusing.displayTakes = false;
        Document refused(&refusing);
        view(refusing, refused, {});
        // When the view refuses, Collections is never asked and no record is kept.
        QVERIFY(refusing.recordsInCollections.empty());
        QVERIFY(!refused.PDFFileRecord().IsSet());
    }

    // The PDF shown and the PDF saved go through the compressing writer as a conversion into a named file
    // does: its size (with cairo's uncompressed bytes left in, they are several times larger), and whole.
    void viewedAndSavedPDFsAreCompressedAsAConversionIntoANamedFile() {
        CommandRun run(ConversionCommand::SaveAsPDF);
        // The engine's settings of each, as the document gives them (viewing re-encodes images as JPEG).
        XPStoPDFConversionSettings saved;
        GetXPStoAllConversionSettings(saved, run.options, nullptr);
        XPStoPDFConversionSettings viewed = saved;
        viewed.pdfImageCompression = 1;
        viewed.quality = 1.0;
        // The size of each converted into a named file.
        auto namedSize = [&](XPStoPDFConversionSettings settings) -> uintmax_t {
            const std::filesystem::path direct = m_Folder / "direct.pdf";
            settings.sourceURL = m_Sample;
            settings.destinationURL = direct;
            if (!ConvertXPSFile(&settings, nullptr))
                return 0;
            const uintmax_t size = std::filesystem::file_size(direct);
            std::filesystem::remove(direct);
            return size;
        };
        const uintmax_t viewedSize = namedSize(viewed);
        const uintmax_t savedSize = namedSize(saved);
        QVERIFY(viewedSize > 0 && savedSize > 0);

        // Viewing first and then Save As PDF on the same document, so both outputs come from one
        // run.
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.document.StartViewingConversion());
        RunToEnd(run.document);
        QCOMPARE(run.ui.displayed.size(), size_t(1));
        QVERIFY(run.Run());
        // Each output is paired with the size of the named file made with the same settings.
        const std::pair<std::filesystem::path, uintmax_t> outputs[] = {{run.ui.displayed[0], viewedSize},
                                                                       {run.out / "Sample.pdf", savedSize}};
        for (const auto &[pdf, size] : outputs) {
            // qpdf must report no syntax or stream errors and no warnings; the whole report is
            // printed on failure.
            const std::string check = Tool("qpdf --check", pdf);
            QVERIFY2(check.find("No syntax or stream encoding errors found") != std::string::npos &&
                         check.find("WARNING") == std::string::npos,
                     check.c_str());
            const uintmax_t written = std::filesystem::file_size(pdf);
            // Within 2 percent either way: for a named file of 100000 bytes, any size from 98000
            // to 102000 passes.
            QVERIFY2(written * 100 >= size * 98 && written * 100 <= size * 102,
                     (pdf.string() + ": " + std::to_string(written) + " bytes, a named file " +
                      std::to_string(size))
                         .c_str());
            QCOMPARE(PDFPageCount(pdf), 4);
        }
    }

    // Images too large to decode are named in one warning once the pages are shown; a later command on the
    // same document does not name them again.
    void viewingWarnsOnceOfTheImagesLeftOut() {
        const std::filesystem::path file = m_Folder / "Huge.xps";
        // A package with one image too large to decode.
        WriteHugeImagesPackage(file, 1);
        CommandRun run(ConversionCommand::SaveAsPDF);
        QVERIFY(run.document.ReadFromURL(file));
        QVERIFY(run.document.StartViewingConversion());
        RunToEnd(run.document);
        QCOMPARE(run.ui.displayed.size(), size_t(1));
        QCOMPARE(PDFPageCount(run.ui.displayed[0]), 1);
        // One warning, given after the PDF was shown, since one PDF had been displayed when it
        // came.
        QCOMPARE(run.ui.alerts.size(), size_t(1));
        QCOMPARE(run.ui.alerts[0].title, QStringLiteral("Some images of “Huge.xps” were left out."));
        QCOMPARE(run.ui.alerts[0].message,
                 QStringLiteral("They have more pixels than can be decoded, or there was not enough memory "
                                "to draw them: “/Resources/huge1.png”."));
        QCOMPARE(run.ui.alerts[0].style, CustomAlert::kWarningStyle);
        QCOMPARE(run.ui.alerts[0].displayedBefore, size_t(1));

        QVERIFY(run.Run());
        QCOMPARE(PDFPageCount(run.out / "Huge.pdf"), 1);
        // The later command adds only its success alert, so the images are not named a second
        // time.
        QCOMPARE(run.ui.alerts.size(), size_t(2));
        QCOMPARE(run.ui.alerts[1].title, QStringLiteral("The document was saved as PDF."));
        std::filesystem::remove(file);
    }

    // A command names the images it left out before its success alert, once per document; a long list is
    // cut short.
    void commandWarnsOnceOfTheImagesLeftOut_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("names");
        QTest::newRow("one") << 1 << QStringLiteral("“/Resources/huge1.png”");
        QTest::newRow("ten") << 10
                             << QStringLiteral("“/Resources/huge1.png”, “/Resources/huge2.png”, "
                                               "“/Resources/huge3.png”, “/Resources/huge4.png”, "
                                               "“/Resources/huge5.png”, “/Resources/huge6.png”, "
                                               "“/Resources/huge7.png”, “/Resources/huge8.png”, "
                                               "“/Resources/huge9.png”, “/Resources/huge10.png”");
        QTest::newRow("twelve") << 12
                                << QStringLiteral(
                                       "“/Resources/huge1.png”, “/Resources/huge2.png”, "
                                       "“/Resources/huge3.png”, “/Resources/huge4.png”, "
                                       "“/Resources/huge5.png”, “/Resources/huge6.png”, "
                                       "“/Resources/huge7.png”, “/Resources/huge8.png”, "
                                       "“/Resources/huge9.png”, “/Resources/huge10.png” and 2 more");
    }
    void commandWarnsOnceOfTheImagesLeftOut() {
        QFETCH(int, count);
        QFETCH(QString, names);
        const std::filesystem::path file = m_Folder / "Huge.xps";
        WriteHugeImagesPackage(file, count);
        CommandRun run(ConversionCommand::SaveAsPDF);
        QVERIFY(run.document.ReadFromURL(file));
        // Two runs on one document: the second writes "Huge 1.pdf", and of the three alerts only
        // the first is the warning.
        QVERIFY(run.Run());
        QVERIFY(run.Run());
        QCOMPARE(FileNames(run.out.Path()), (std::vector<std::string>{"Huge 1.pdf", "Huge.pdf"}));
        QCOMPARE(run.ui.alerts.size(), size_t(3));
        QCOMPARE(run.ui.alerts[0].title, QStringLiteral("Some images of “Huge.xps” were left out."));
        QCOMPARE(
            run.ui.alerts[0].message,
            QStringLiteral(
                "They have more pixels than can be decoded, or there was not enough memory to draw them: %1.")
                .arg(names));
        QCOMPARE(run.ui.alerts[0].style, CustomAlert::kWarningStyle);
        // Both runs end with the informational success alert.
        for (size_t i : {1, 2}) {
            QCOMPARE(run.ui.alerts[i].title, QStringLiteral("The document was saved as PDF."));
            QCOMPARE(run.ui.alerts[i].style, CustomAlert::kInformationalStyle);
        }
        std::filesystem::remove(file);
    }

    void cancelledViewingLeavesNoCacheFileAndClosesTheWindow() {
        RecordingUI ui;
        Document document(&ui);
        // The cancel comes at the first reset, before any page is written.
        ui.cancelAtReset = &document;
        QVERIFY(document.ReadFromURL(m_Sample));
        QVERIFY(document.StartViewingConversion());
        RunToEnd(document);
        // A cancelled view closes the window, shows nothing and leaves the cache folder empty.
        QVERIFY(ui.closed);
        QVERIFY(ui.displayed.empty());
        QVERIFY(FileNames(m_Home->CacheFolder()).empty());
    }

    // vanish copies the sample and deletes it after it has been opened, so reading succeeds but
    // the conversion then fails; otherwise the package has damaged page markup.
    void fileThatVanishedOrIsDamagedIsReportedAndNotCached_data() {
        QTest::addColumn<bool>("vanish");
        QTest::newRow("vanished after opening") << true;
        QTest::newRow("page markup damaged") << false;
    }
    void fileThatVanishedOrIsDamagedIsReportedAndNotCached() {
        QFETCH(bool, vanish);
        const std::filesystem::path file = m_Folder / "Broken.xps";
        if (vanish)
            std::filesystem::copy_file(m_Sample, file, std::filesystem::copy_options::overwrite_existing);
        else
            WriteDamagedPagePackage(file);
        RecordingUI ui;
        Document document(&ui);
        QVERIFY(document.ReadFromURL(file));
        if (vanish)
            std::filesystem::remove(file);
        QVERIFY(document.StartViewingConversion());
        RunToEnd(document);
        // The failure names the file in curly quotes; unlike a cancel, the window stays open and
        // no cache file is kept.
        QVERIFY(ui.failure.contains(QStringLiteral("“Broken.xps”")));
        QVERIFY(ui.displayed.empty());
        QVERIFY(!ui.closed);
        QVERIFY(FileNames(m_Home->CacheFolder()).empty());
        std::filesystem::remove(file);
    }

    // Plain text and an empty file with XPS extensions are refused, as is the valid sample under a
    // .pdf name; the sample under an uppercase .OXPS name opens.
    void filesThatAreNoXPSDocumentsDoNotOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::newRow("text named .xps") << "text.xps" << QByteArray("hello") << false;
        QTest::newRow("empty .oxps") << "empty.oxps" << QByteArray() << false;
        QTest::newRow("sample named .pdf") << "sample.pdf" << QByteArray() << false;
        QTest::newRow("sample named .OXPS") << "sample.OXPS" << QByteArray() << true;
    }
    void filesThatAreNoXPSDocumentsDoNotOpen() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        const std::filesystem::path file = m_Folder / name.toStdString();
        // Names starting with "sample" get a copy of the sample; the rest get the row's bytes,
        // which are empty for the .oxps row.
        if (name.startsWith(QLatin1String("sample")))
            std::filesystem::copy_file(m_Sample, file, std::filesystem::copy_options::overwrite_existing);
        else
            WriteFileBytes(file, std::string_view(bytes.constData(), size_t(bytes.size())));
        RecordingUI ui;
        Document document(&ui);
        QCOMPARE(document.ReadFromURL(file), opens);
        // The source record exists exactly when the file was opened.
        QCOMPARE(document.sourceURLDict().has_value(), opens);
        std::filesystem::remove(file);
    }

    void saveAsPDFTwiceNumbersTheSecondFile() {
        CommandRun run(ConversionCommand::SaveAsPDF);
        // A subfolder that does not exist yet; the files checked below show the command wrote into
        // it.
        run.options.folder = run.out / "new";
        // Watching it makes each progress reset note the folder's visible entries.
        run.ui.watched = run.options.folder;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        QVERIFY(run.Run());
        QCOMPARE(FileNames(run.out / "new"), (std::vector<std::string>{"Sample 1.pdf", "Sample.pdf"}));
        // No empty file holds the name while the conversion runs.
        QCOMPARE(run.ui.seenAtReset,
                 (std::vector<std::vector<std::string>>{{}, std::vector<std::string>{"Sample.pdf"}}));
        QCOMPARE(PDFPageCount(run.out / "new/Sample 1.pdf"), 4);
        QCOMPARE(PDFPageSize(run.out / "new/Sample.pdf", 2), std::string("612 x 792"));
        // With the default answer 1 the success alert does not open the folder, and the command
        // leaves the cache untouched.
        QCOMPARE(run.ui.alertTitle, QStringLiteral("The document was saved as PDF."));
        QCOMPARE(run.ui.alertStyle, CustomAlert::kInformationalStyle);
        QVERIFY(run.ui.opened.empty());
        QVERIFY(FileNames(m_Home->CacheFolder()).empty());
    }

    void saveAsPDFOfAPageSpan() {
        CommandRun run(ConversionCommand::SaveAsPDF);
        run.ui.answer = 0; // the alternate button opens the chosen folder
        // Pages 2 to 3 of 4 give a two-page PDF that contains page 2 and not page 1.
        run.options.pageRangeType = kXPSPageSpan;
        run.options.startPage = 2;
        run.options.endPage = 3;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        QCOMPARE(PDFPageCount(run.out / "Sample.pdf"), 2);
        const std::string text = PDFText(run.out / "Sample.pdf");
        QVERIFY(text.find("Page 2 of 4") != std::string::npos);
        QVERIFY(text.find("Page 1 of 4") == std::string::npos);
        // Answering 0 opened the chosen scratch folder once.
        QCOMPARE(run.ui.opened, std::vector<std::filesystem::path>{run.out.Path()});
    }

    void convertToTextWritesTheEncodingAsked_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("bom");
        // The byte order marks of UTF-8 (three bytes) and of little-endian UTF-16 (two bytes).
        QTest::newRow("UTF-8") << int(kXPSConvertToUTF8Text) << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("UTF-16") << int(kXPSConvertToUTF16Text) << QByteArray("\xFF\xFE");
    }
    void convertToTextWritesTheEncodingAsked() {
        QFETCH(int, type);
        QFETCH(QByteArray, bom);
        CommandRun run(ConversionCommand::ConvertToText);
        run.options.textType = type;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        QCOMPARE(FileNames(run.out.Path()), std::vector<std::string>{"Sample.txt"});
        const std::string bytes = ReadFileBytes(run.out / "Sample.txt");
        QVERIFY(bytes.starts_with(bom.toStdString()));
        // Skips the mark, 3 bytes for UTF-8 and 2 for UTF-16, where the rest is read as size / 2
        // UTF-16 code units; lines end with CRLF.
        const QString text = type == kXPSConvertToUTF8Text
                                 ? QString::fromUtf8(bytes.data() + 3, qsizetype(bytes.size() - 3))
                                 : QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                                                      qsizetype(bytes.size() - 2) / 2);
        QVERIFY(text.contains(QStringLiteral("Folivo sample document\r\n")));
        QVERIFY(text.contains(QStringLiteral("Page 3 of 4")));
        QCOMPARE(run.ui.alertTitle, QStringLiteral("The text of the document was saved."));
    }

    void extractImagesIntoPerFileFoldersTwice() {
        // Run twice with per-file folders, the second folder is numbered "Sample 1"; the sample
        // holds one image, which is written as a 64 by 48 PNG.
        CommandRun run(ConversionCommand::ExtractImages);
        run.options.imageFormat = kImageFormatPNG;
        run.options.perFileFolder = true;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        QVERIFY(run.Run());
        QCOMPARE(FileNames(run.out.Path()), (std::vector<std::string>{"Sample", "Sample 1"}));
        const std::vector<std::string> images = FileNames(run.out / "Sample 1");
        QCOMPARE(images.size(), size_t(1));
        QCOMPARE(Tool("identify -format '%m %wx%h'", run.out / "Sample 1" / images[0]),
                 std::string("PNG 64x48"));
        QCOMPARE(run.ui.alertTitle, QStringLiteral("The images of the document were extracted."));
    }

    // Every command, with and without a per-file folder for image extraction.
    void cancelledExportsLeaveNothingBehind_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("perFileFolder");
        QTest::newRow("Save As PDF") << int(ConversionCommand::SaveAsPDF) << false;
        QTest::newRow("Convert to Text") << int(ConversionCommand::ConvertToText) << false;
        QTest::newRow("Extract Images") << int(ConversionCommand::ExtractImages) << false;
        QTest::newRow("Extract Images, per-file folder") << int(ConversionCommand::ExtractImages) << true;
        QTest::newRow("Convert As Images") << int(ConversionCommand::ConvertAsImages) << true;
    }
    void cancelledExportsLeaveNothingBehind() {
        QFETCH(int, command);
        QFETCH(bool, perFileFolder);
        CommandRun run{ConversionCommand(command)};
        // A file already in the folder must survive the cancel.
        WriteFileBytes(run.out / "kept.txt", std::string_view("already here"));
        run.ui.cancelAtReset = &run.document;
        run.options.perFileFolder = perFileFolder;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        // Only that file is left: nothing written before the cancel remains, the window closes,
        // and no alert is shown.
        QCOMPARE(FileNames(run.out.Path()), std::vector<std::string>{"kept.txt"});
        QVERIFY(run.ui.closed);
        QVERIFY(run.ui.alertTitle.isEmpty());
    }

    // In a folder writable by all, another user makes a file and a folder while the run writes there; the
    // cancel removes neither, nor anything else that is not the run's own.
    void aCancelledRunRemovesNoOneElsesFiles_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<size_t>("resetsBefore");
        QTest::newRow("Extract Images") << int(ConversionCommand::ExtractImages) << size_t(1);
        QTest::newRow("Convert As Images") << int(ConversionCommand::ConvertAsImages) << size_t(2);
    }
    void aCancelledRunRemovesNoOneElsesFiles() {
        QFETCH(int, command);
        QFETCH(size_t, resetsBefore);
        const std::filesystem::path source = m_Folder / "Many.xps";
        // Four hundred pages, so the writing phase sends progress updates for the hook to act on.
        WriteManyPagesPackage(source, 400);
        CommandRun run{ConversionCommand(command)};
        const std::filesystem::path shared = run.out / "shared";
        std::filesystem::create_directory(shared);
        // The scratch folder is 0755; shared is 01777, writable by all with the sticky bit set.
        QCOMPARE(::chmod(run.out.Path().c_str(), 0755), 0);
        QCOMPARE(::chmod(shared.c_str(), 01777), 0);
        run.options.folder = shared;
        run.options.imageFormat = kImageFormatPNG;
        run.options.perFileFolder = false;
        // During the run's writing phase: the other user's files, then the cancel.
        bool made = false;
        // Ignores updates until the writing phase's reset has come, then makes the other user's
        // files, cancels and returns true so it runs only once.
        run.ui.atUpdate = [&] {
            if (run.ui.resets.size() < resetsBefore)
                return false;
            made = MakeAnotherUsersFiles(shared);
            run.document.cancelConversion();
            return true;
        };
        QVERIFY(run.document.ReadFromURL(source));
        QVERIFY(run.Run());
        QVERIFY(made);
        QVERIFY(run.ui.closed);
        // After the cancel only the other user's folder and file remain, and their contents are as
        // they were made.
        QCOMPARE(FileNames(shared), (std::vector<std::string>{"dir", "notes.txt"}));
        QVERIFY(AnotherUsersFilesAreWhole(shared));
        std::filesystem::remove(source);
    }

    // A file with the name the output would take already exists.
    void failedExportLeavesTheFileOfTheSameNameAsItWas_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("existing");
        QTest::newRow("Save As PDF") << int(ConversionCommand::SaveAsPDF) << "Broken.pdf";
        QTest::newRow("Convert to Text") << int(ConversionCommand::ConvertToText) << "Broken.txt";
    }
    void failedExportLeavesTheFileOfTheSameNameAsItWas() {
        QFETCH(int, command);
        QFETCH(QString, existing);
        CommandRun run{ConversionCommand(command)};
        const std::filesystem::path source = m_Folder / "Broken.xps";
        WriteDamagedPagePackage(source);
        WriteFileBytes(run.out / existing.toStdString(), std::string_view("already here"));
        QVERIFY(run.document.ReadFromURL(source));
        QVERIFY(run.Run());
        // The damaged source makes the command fail: the existing file keeps its bytes, nothing
        // else is written and no alert is shown.
        QCOMPARE(FileNames(run.out.Path()), std::vector<std::string>{existing.toStdString()});
        QCOMPARE(ReadFileBytes(run.out / existing.toStdString()), std::string("already here"));
        QVERIFY(run.ui.alertTitle.isEmpty());
        std::filesystem::remove(source);
    }

    void convertAsImagesWritesThePagesOfTheRangeAndRemovesItsTemporaryPDF() {
        CommandRun run(ConversionCommand::ConvertAsImages);
        run.options.perFileFolder = true;
        run.options.pageRangeType = kXPSPageSpan;
        run.options.startPage = 2;
        run.options.endPage = 3;
        QVERIFY(run.document.ReadFromURL(m_Sample));
        QVERIFY(run.Run());
        // Phase one converted pages 1 to 3 of 4; phase two was set to the two pages of the range.
        QCOMPARE(run.ui.resets.size(), size_t(2));
        QVERIFY(run.ui.updates.size() >= size_t(3));
        // The folder holds only the per-file folder with the two page images, so the temporary PDF
        // of phase one is gone.
        QCOMPARE(FileNames(run.out.Path()), std::vector<std::string>{"Sample"});
        const std::vector<std::string> images = FileNames(run.out / "Sample");
        QCOMPARE(images.size(), size_t(2));
        for (const std::string &image : images)
            QVERIFY(!Tool("identify -format '%m %wx%h'", run.out / "Sample" / image).empty());
        QVERIFY(!run.ui.alertTitle.isEmpty());
        // The command succeeded, so an alert was shown and the window stays open.
        QVERIFY(!run.ui.closed);
    }

    void settingsFollowTheOptions() {
        ConversionOptions options;
        // Compression tag 2 is passed through as 2, and quality tag 50 becomes 0.5.
        options.pdfCompressionTag = 2;
        options.pdfQualityTag = 50;
        options.pageRangeType = kXPSSinglePage;
        options.startPage = 3;
        XProgressInfo progress;
        // The call clears a pending cancel request on the progress given to it.
        progress.cancelRequested.store(1);
        XPStoPDFConversionSettings pdf;
        GetXPStoAllConversionSettings(pdf, options, &progress);
        QCOMPARE(pdf.pdfImageCompression, 2);
        QCOMPARE(pdf.quality, 0.5);
        QCOMPARE(pdf.resolution, 72.0);
        QCOMPARE(pdf.pageRangeType, int(kXPSSinglePage));
        QCOMPARE(pdf.startPage, int64_t(3));
        QCOMPARE(progress.cancelRequested.load(), 0);
        XPStoPDFConversionSettings text;
        text.conversionType = kXPSConvertToUTF8Text;
        // For a text conversion, image compression and quality are 0 whatever the options say.
        GetXPStoAllConversionSettings(text, options, &progress);
        QCOMPARE(text.pdfImageCompression, 0);
        QCOMPARE(text.quality, 0.0);

        // Pairs of image format tag and extraction type; tags 4, 2 and 23 all map to type 4.
        const std::pair<int, int> extraction[] = {{3, 5}, {7, 6}, {10, 7}, {11, 8}, {4, 4}, {2, 4}, {23, 4}};
        for (const auto &[tag, type] : extraction)
            QCOMPARE(ExtractionTypeForImageFormat(tag), type);
        // With the options at 300, formats 4 and 23 keep 300 while 13 and 3 get 72; every format
        // gets colour mode 1.
        options.resolution = 300;
        for (const auto &[format, resolution] :
             std::vector<std::pair<int, int>>{{4, 300}, {13, 72}, {3, 72}, {23, 300}}) {
            ImageConversion conversion;
            options.imageFormat = format;
            GetConversionSettings(conversion, options);
            QCOMPARE(conversion.options.resolution, int64_t(resolution));
            QCOMPARE(conversion.options.colorMode, 1);
        }
        QVERIFY(ResolutionBoxEnabledForFormat(13));
        QVERIFY(ResolutionBoxEnabledForFormat(7));
        QVERIFY(!ResolutionBoxEnabledForFormat(3));
    }

    void pageRangesAndResolutionsAreChecked() {
        // A span with start after end or a start of 0 is invalid, a one-page span is valid, and a
        // single page ignores its end value.
        QVERIFY(!PageRangeIsValid(kXPSPageSpan, 5, 3));
        QVERIFY(!PageRangeIsValid(kXPSPageSpan, 0, 3));
        QVERIFY(PageRangeIsValid(kXPSPageSpan, 3, 3));
        QVERIFY(PageRangeIsValid(kXPSSinglePage, 0, -1));
        // Resolutions from 1 to 800 are valid and 801 to 4608 are high; 0 and 4609 are out of
        // range.
        QVERIFY(CheckResolution(0) == ResolutionCheck::Invalid);
        QVERIFY(CheckResolution(4609) == ResolutionCheck::Invalid);
        QVERIFY(CheckResolution(4608) == ResolutionCheck::High);
        QVERIFY(CheckResolution(801) == ResolutionCheck::High);
        QVERIFY(CheckResolution(800) == ResolutionCheck::Valid);
    }

    // typed is the text entered, shown is the text after CorrectTypedNumber, and ended is the text
    // after CorrectFinishedNumber; for example, a page of 0 stays while typing and becomes 1 when
    // editing ends, and a shadow offset of -6000 stays until the end and then becomes -5000.
    void numericFieldsCorrectWhileTyping_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("ended");
        QTest::newRow("page 0 stays while typing") << "page"
                                                   << "0"
                                                   << "0"
                                                   << "1";
        QTest::newRow("page 12a") << "page"
                                  << "12a"
                                  << "12"
                                  << "12";
        QTest::newRow("page letter") << "page"
                                     << "x"
                                     << "1"
                                     << "1";
        QTest::newRow("page empty") << "page"
                                    << ""
                                    << ""
                                    << "1";
        QTest::newRow("page -3") << "page"
                                 << "-3"
                                 << "-3"
                                 << "1";
        QTest::newRow("scale 150%") << "scale"
                                    << "150%"
                                    << "150%"
                                    << "150%";
        QTest::newRow("scale space 50") << "scale"
                                        << " 50"
                                        << " 50"
                                        << " 50";
        QTest::newRow("scale box 9000") << "scalebox"
                                        << "9000"
                                        << "6400"
                                        << "6400";
        QTest::newRow("scale box 0a") << "scalebox"
                                      << "0a"
                                      << "0a"
                                      << "0a";
        QTest::newRow("shadow lone minus") << "shadow"
                                           << "-"
                                           << "-"
                                           << "-";
        QTest::newRow("shadow -6000") << "shadow"
                                      << "-6000"
                                      << "-6000"
                                      << "-5000";
        QTest::newRow("file size 0.2") << "filesize"
                                       << "0.2"
                                       << "0.2"
                                       << "0";
        QTest::newRow("file size 0.2a") << "filesize"
                                        << "0.2a"
                                        << "0.5"
                                        << "0.5";
    }
    void numericFieldsCorrectWhileTyping() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, ended);
        // Unknown field names fall through to the file-size rule.
        const NumberFieldRule rule = field == "page"       ? PageCountNumberField::kRule
                                     : field == "scale"    ? PDFScaleNumberField::kRule
                                     : field == "scalebox" ? ScaleComboBox::kRule
                                     : field == "shadow"   ? ShadowXOffsetNumberField::kRule
                                                           : FileSizeNumberField::kRule;
        // An empty optional means no correction, so the typed text stands.
        const QString afterTyping = CorrectTypedNumber(typed, rule).value_or(typed);
        QCOMPARE(afterTyping, shown);
        // Finishing is applied to the text left after typing, just as in the widget.
        QCOMPARE(CorrectFinishedNumber(afterTyping, rule).value_or(afterTyping), ended);
    }

    void pageFieldWidgetRejectsLettersAsTheyAreTyped() {
        PageCountNumberField field;
        // The widget applies the typing rule key by key, so the letter is dropped as it comes.
        QTest::keyClicks(&field, QStringLiteral("12a"));
        QCOMPARE(field.text(), QStringLiteral("12"));
        field.clear();
        QTest::keyClicks(&field, QStringLiteral("0"));
        QCOMPARE(field.text(), QStringLiteral("0"));
        // A 0 stays while typing and becomes 1 only when editing finishes.
        emit field.editingFinished();
        QCOMPARE(field.text(), QStringLiteral("1"));
    }

    void pageRangeFieldKeepsPageNumbersAndSeparators_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Doubled separators collapse to one, a leading hyphen goes, text from a space and letter
        // on is cut, and a leading letter empties the whole text.
        QTest::newRow("1-3,5") << "1-3,5"
                               << "1-3,5";
        QTest::newRow("1--") << "1--"
                             << "1-";
        QTest::newRow("1,-") << "1,-"
                             << "1,";
        QTest::newRow("lone hyphen") << "-"
                                     << "";
        QTest::newRow("3 x") << "3 x"
                             << "3";
        QTest::newRow("x3") << "x3"
                            << "";
    }
    void pageRangeFieldKeepsPageNumbersAndSeparators() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(FilterPageRangeText(typed), shown);
        // Typed key by key, a leading letter is dropped before the digit comes.
        PageRangeNumberField field;
        QTest::keyClicks(&field, typed);
        // For "x3" the whole text filters to nothing, yet key by key the x is dropped first and
        // the 3 is then kept.
        QCOMPARE(field.text(), typed == "x3" ? QStringLiteral("3") : shown);
    }

    void alertFromAnotherThreadWaitsForTheAnswerWithoutBlockingTheMainThread() {
        // 42 marks no answer yet, since the alert's answer replaces it.
        std::atomic<int64_t> answer{42};
        // The answerer replies to each alert with the answer expected below and counts them.
        AlertAnswerer answerer(true);
        // The worker blocks inside ShowCustomAlert until the alert is answered.
        std::thread worker(
            [&] { answer = ShowCustomAlert("Title", "Message", "OK", "Open", QString(), nullptr); });
        // The wait keeps the main thread running, so the alert can be answered there while the
        // worker is blocked.
        QVERIFY(WaitFor([&] { return answer.load() != 42; }, 20000));
        worker.join();
        // One alert was shown, with its title, and answered with 0.
        QCOMPARE(answer.load(), int64_t(0));
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.lastTitle(), QStringLiteral("Title"));
    }

    void alertWithoutMessageReturnsAtOnce() {
        CustomAlert alert;
        // With no message the alert returns at once with response -1, and the wait that follows
        // does not block.
        alert.showModalSheetUsingAlert();
        QCOMPARE(alert.responseCode, int64_t(-1));
        alert.wait();
    }
};

// Creates the application and runs every private slot of the class; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DocumentCoreTest)
#include "DocumentCoreTest.moc"
