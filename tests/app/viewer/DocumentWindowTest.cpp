// The viewer's window end to end: open the sample, page through it in every mode, run the commands through
// their panels, cancel in the middle, and open damaged files.

#include "viewer/DocumentWindow.h"
#include "AppTestCase.h"
#include "FileBytes.h"
#include "IconFiles.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "ThreadStartFailures.h"
#include "application/Application.h"
#include "controls/FVImageBrowserView.h"
#include "controls/ScreenFit.h"
#include "library/BookmarkController.h"
#include "library/ImageBrowserController.h"
#include "platform/DrawingThreads.h"
#include "viewer/ConversionPanel.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/PageView.h"
#include "viewer/ProgressSheet.h"
#include "viewer/SearchPane.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include <cstring>
#include <set>

// Cancels the window's conversion when its progress sheet is hidden, that is once the engine has finished.
class CancelOnHide : public QObject {
public:
    // The window is held through a QPointer, so once the window is destroyed the filter sees null
    // and does nothing more.
    explicit CancelOnHide(DocumentWindow *window) : m_Window(window) {}
    // Set only when the filter itself called cancelConversion; the test reads it to prove that the
    // cancel really came at the hide and not after the conversion was over.
    bool cancelled = false;

protected:
    // Only a Hide that comes while the window still exists and is still converting triggers the
    // cancel. A hide after the conversion ends leaves the flag false.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide && m_Window && m_Window->document().IsConverting()) {
            m_Window->document().cancelConversion();
            cancelled = true;
        }
        // The event is never consumed: the base filter returns false, so the sheet still hides as
        // usual.
        return QObject::eventFilter(watched, event);
    }

private:
    // Weak reference to the window, which the test can destroy first.
    QPointer<DocumentWindow> m_Window;
};

// Counts the events of one type that reach the objects it watches.
class EventCounter : public QObject {
public:
    // `count` belongs to the caller and must outlive the filter; each matching event adds one to
    // it.
    EventCounter(QEvent::Type type, int *count) : m_Type(type), m_Count(count) {}

protected:
    // The event is only counted, never stopped, so the watched widget still receives and handles
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == m_Type)
            ++*m_Count;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_Type;
    int *m_Count;
};

// Each slot drives a real DocumentWindow through helpers that AppTestCase supplies, such as
// OpenShown, WaitFor and CloseWindows. Qt Test runs the slots in order, and cleanup runs between
// them.
class DocumentWindowTest : public AppTestCase {
    Q_OBJECT

private:
    // Runs a command through its panel into the folder; `configure` sets the panel's controls.
    void RunCommand(DocumentWindow *window, const char *action, const std::filesystem::path &folder,
                    const std::function<void(ConversionPanel *)> &configure = {}) {
        // The action is looked up among the window's children by its object name, and triggering
        // it opens the command's ConversionPanel.
        window->findChild<QAction *>(QString::fromLatin1(action))->trigger();
        ConversionPanel *panel = window->conversionPanel();
        // A failed QVERIFY in this helper records the failure and returns from the helper only.
        // The calling test then goes on to its own checks.
        QVERIFY(panel);
        // The destination is typed into the panel's field. The panel reads it from there when
        // accepted.
        panel->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))
            ->setText(QString::fromStdString(folder));
        // `configure` runs after the folder is set and before accept, so it sees the panel with
        // its destination already filled in.
        if (configure)
            configure(panel);
        panel->accept();
        // Accepting starts the conversion on its own thread. The wait ends when the document
        // reports that nothing is converting, whether the command succeeded, failed or never
        // started.
        QVERIFY(WaitFor([window] { return !window->document().IsConverting(); }));
        // One more pass of the event loop delivers work queued at the end of the conversion before
        // the caller inspects alerts and files.
        QCoreApplication::processEvents();
    }

    // Picks the item whose data equals `tag`. If no item has that data, findData gives -1 and the
    // popup is left with no selection.
    static void Select(ConversionPanel *panel, const char *name, int tag) {
        auto *popup = panel->findChild<QComboBox *>(QString::fromLatin1(name));
        popup->setCurrentIndex(popup->findData(tag));
    }

private slots:
    // Runs once, before any test. Both the drawing threads and the sample must exist before the
    // application starts.
    void initTestCase() {
        // Some tests refuse every thread part-way, as a limit on the user's processes would: Qt's painting
        // gets its threads before anything is painted, as the viewer's start does under such a limit.
        QVERIFY(PrepareDrawingThreads(true));
        // The sample stays in m_Sample for every test, and OpenShown() with no argument opens it.
        MakeSample("Folivo Sample.xps");
        StartApplication();
    }
    void cleanup() {
        // Each test ends with every window closed, so the next OpenShown creates a fresh window.
        QVERIFY(CloseWindows());
        // Each test starts from a file seen for the first time.
        ForgetViews();
    }
    // The application is destroyed only after the last test, so it is shared by all of them.
    void cleanupTestCase() { m_Application.reset(); }

    // A first window, and the library windows, fit the available area of a small screen (800 x 600 on the
    // offscreen platform) with room for the window manager's frame.
    void windowsFitTheScreensAvailableArea() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QWidget *collections = m_Application->imageBrowserController();
        QWidget *bookmarks = m_Application->bookmarkController();
        const QRect area = window->screen()->availableGeometry();
        // This guards the premise: on a large screen the fit check below would prove little.
        QVERIFY(area.height() < 1000);
        // The first element is cast so that the braced list deduces QWidget* for all three
        // widgets.
        for (QWidget *shown : {static_cast<QWidget *>(window), collections, bookmarks}) {
            // On failure the message names the widget that was too large.
            QVERIFY2(shown->width() + kFrameAllowanceWidth <= area.width(), qPrintable(shown->objectName()));
            QVERIFY2(shown->height() + kFrameAllowanceHeight <= area.height(),
                     qPrintable(shown->objectName()));
        }
    }

    // The thumbnails stand in one column as wide as the sidebar: no scroll bar across.
    void thumbnailsHaveNoHorizontalScrollBar() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Switching to the thumbnail tab is what makes the view visible and fills its model.
        window->viewer()->ShowThumbnailTab();
        FVImageBrowserView *thumbnails = window->viewer()->sidebar()->thumbnailView();
        QVERIFY(
            WaitFor([thumbnails] { return thumbnails->isVisible() && thumbnails->model()->rowCount() > 0; }));
        // Lets the layout settle after the thumbnails arrive, before the scroll bar's visibility
        // is read.
        QCoreApplication::processEvents();
        QCOMPARE(thumbnails->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!thumbnails->horizontalScrollBar()->isVisible());
    }

    // The pages of a fast conversion do not each wait for the bar to be drawn: it is drawn with the
    // window's next paint, showing the last of them.
    void progressOfManyPagesIsDrawnOnceWithTheNextPaint() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Opens the sheet and sets the bar to 500 pages. Each later status update advances it by
        // one page.
        window->BeginProgressSheet();
        window->ResetPageProcessingProgressBar(500, QStringLiteral("Reading…"));
        auto *bar = window->progressSheet()->findChild<QProgressBar *>();
        QVERIFY(WaitFor([bar] { return bar->isVisible(); }));
        // Flushes the paints that showing the bar queued, so the counter starts from a quiet bar.
        QCoreApplication::processEvents();
        int paints = 0;
        EventCounter counter(QEvent::Paint, &paints);
        bar->installEventFilter(&counter);
        // The 400 updates run without returning to the event loop, so no paint can be delivered
        // during them.
        for (int page = 1; page <= 400; ++page)
            window->UpdatePageProgressStatus(QStringLiteral("Reading page %1").arg(page));
        // No paint has happened yet, but the text already reads 400 of 500: each update moved the
        // value one page from zero, and the paint was only scheduled.
        QCOMPARE(paints, 0);
        QCOMPARE(bar->text(), QStringLiteral("400 of 500"));
        // Returning to the event loop delivers the deferred paint. One paint is expected, with a
        // second allowed.
        QVERIFY(WaitFor([&paints] { return paints > 0; }));
        QVERIFY(paints <= 2);
        // The filter is removed before `counter` leaves scope, so the bar never calls a destroyed
        // filter.
        bar->removeEventFilter(&counter);
        window->EndProgressSheet();
    }

    void opensTheSampleAndPagesThroughEveryMode() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        // The sample has four pages. currentPage below counts from zero, while the title counts
        // from one.
        QCOMPARE(view->pageCount(), 4);
        QCOMPARE(window->windowTitle(), QStringLiteral("Folivo Sample.xps (page 1 of 4)"));
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("gotoSegmentedToolbarButton"))->isEnabled());
        // Opening the same file again returns the window already showing it, not a second window.
        QCOMPARE(m_Application->OpenFile(m_Sample), window);

        // The painted page shows the gradient's blue and the picture's red.
        QVERIFY(WaitFor([view] { return view->cachedImageCount() > 0; }));
        const QImage shot = view->viewport()->grab().toImage();
        bool blue = false, red = false;
        // Sampling every second pixel in both directions is enough to find the large blue and red
        // areas.
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                blue = blue || (c.blue() > 140 && c.red() < 80);
                red = red || (c.red() > 160 && c.green() < 90 && c.blue() < 90);
            }
        QVERIFY(blue && red);

        // From page index 0 to index 1, which the title shows as page 2.
        view->goToNextPage();
        QCOMPARE(view->currentPage(), 1);
        QCOMPARE(window->windowTitle(), QStringLiteral("Folivo Sample.xps (page 2 of 4)"));
        const auto modeSegment = [window](int mode) {
            return window->findChild<QAction *>(QStringLiteral("oneTwoPageViewSegOutlet%1").arg(mode));
        };
        // Every display mode keeps index 1 as the current page and keeps that page's rectangle
        // inside the viewport.
        for (int mode : {kSinglePage, kTwoUp, kTwoUpContinuous, kSinglePageContinuous}) {
            modeSegment(mode)->trigger();
            QCOMPARE(view->displayMode(), mode);
            QCOMPARE(view->currentPage(), 1);
            QVERIFY(view->pageRect(1).intersects(view->viewport()->rect()));
        }
        // With book mode and two-up, indexes 1 and 2 form a spread with the same top, and index 0
        // is not laid out in it, so its rectangle is empty.
        window->findChild<QAction *>(QStringLiteral("BookMode"))->trigger();
        modeSegment(kTwoUp)->trigger();
        QVERIFY(!view->pageRect(1).isEmpty() && !view->pageRect(2).isEmpty());
        QVERIFY(view->pageRect(0).isEmpty());
        QCOMPARE(view->pageRect(1).top(), view->pageRect(2).top());

        // The scale chosen by fitting is remembered. Zooming in leaves automatic scaling, and Zoom
        // to Fit must return to exactly this value.
        const double fitted = view->scaleFactor();
        window->findChild<QAction *>(QStringLiteral("ZoomInTitle"))->trigger();
        QVERIFY(view->scaleFactor() > fitted);
        QVERIFY(!view->autoScales());
        window->findChild<QAction *>(QStringLiteral("ZoomToFitTitle"))->trigger();
        QCOMPARE(view->scaleFactor(), fitted);

        // The go-to action opens its sheet. The number typed there counts from one, so "4" lands
        // on index 3.
        window->findChild<QAction *>(QStringLiteral("gotoSegmentedToolbarButton2"))->trigger();
        auto *sheet = window->findChild<QDialog *>(QStringLiteral("gotoPageWindowOutlet"));
        QVERIFY(sheet && sheet->isVisible());
        sheet->findChild<QLineEdit *>(QStringLiteral("gotoPageEditFieldOutlet"))
            ->setText(QStringLiteral("4"));
        sheet->accept();
        QCOMPARE(view->currentPage(), 3);
        QCOMPARE(window->windowTitle(), QStringLiteral("Folivo Sample.xps (page 4 of 4)"));
    }

    void clickingALinkGoesToItsPageOrOpensItsAddress() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        PageView *view = window->pageView();
        FakeDesktopOpener opener;
        // A point of a page given in the sample's XPS units (816 x 1056 a page).
        auto click = [view](int page, double x, double y) {
            const QRect rect = view->pageRect(page);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              QPoint(rect.left() + int(x / 816 * rect.width()),
                                     rect.top() + int(y / 1056 * rect.height())));
        };
        // A click is answered once the page's links have come in.
        click(0, 110, 594); // "Go to page 2"
        // QTRY keeps polling for up to 30 seconds, because a click takes effect only once the
        // page's links are known.
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 1, 30000);
        click(1, 110, 594); // "Go to page 3"
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), 2, 30000);
        click(2, 500, 440); // the gradient: no link
        // A click outside any link leaves the page as it was; this is compared at once, with no
        // waiting.
        QCOMPARE(view->currentPage(), 2);
        click(2, 110, 634); // "Visit example.org"
        // The address goes to the desktop's opener, which starts without the variable that leaves the
        // streams of cairo's PDFs uncompressed; nothing was opened before it.
        const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        // The fake opener records the launch instead of running anything. Its call carries the
        // arguments and the environment it was given.
        QVERIFY(call);
        QCOMPARE(call->arguments, QStringList{QStringLiteral("https://example.org/")});
        QVERIFY2(call->HasVariable("PATH"), call->environment.c_str());
        // The variable is set in this process, so its absence from the call shows that the launch
        // removed it.
        QVERIFY(qEnvironmentVariableIsSet("CAIRO_DEBUG_PDF"));
        QVERIFY2(!call->HasVariable("CAIRO_DEBUG_PDF"), call->environment.c_str());
        // No further launch was queued, so the link opened exactly one address.
        QVERIFY(opener.Idle());
        QCOMPARE(view->currentPage(), 2);
    }

    // A document whose images are too large to decode shows its pages, and a warning on its window names the
    // images.
    void imagesLeftOutAreNamedInAWarningOnTheWindow() {
        const std::filesystem::path file = m_Folder / "Huge.xps";
        // Writes a one-page package whose image is too large to decode; the caller owns the file
        // and removes it at the end.
        WriteHugeImagesPackage(file, 1);
        AlertAnswerer answerer;
        DocumentWindow *window = OpenShown(file);
        QVERIFY(window);
        // The warning arrives once, and only after the conversion has finished.
        QVERIFY(WaitFor([&] { return answerer.count() == 1 && !window->document().IsConverting(); }));
        QCOMPARE(answerer.lastTitle(), QStringLiteral("Some images of “Huge.xps” were left out."));
        QCOMPARE(answerer.lastMessage(),
                 QStringLiteral("They have more pixels than can be decoded, or there was not enough memory "
                                "to draw them: “/Resources/huge1.png”."));
        QCOMPARE(answerer.lastIcon(), int(QMessageBox::Warning));
        QCOMPARE(window->pageView()->pageCount(), 1);
        // The path of the cached PDF is taken before closing, while the document still exists.
        const std::filesystem::path cached = window->document().PDFFilePath();
        QVERIFY(CloseWindows());
        // The cache keeps the sample's conversions alone, as later tests expect.
        QVERIFY(std::filesystem::remove(cached));
        std::filesystem::remove(file);
    }

    // "Open Destination" on the success alert hands the folder written to the desktop's opener, which starts
    // without CAIRO_DEBUG_PDF.
    void openDestinationHandsTheFolderToTheDesktop() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        FakeDesktopOpener opener;
        // Constructed with true, the answerer gives the answer this test relies on to pick Open
        // Destination on the success alert.
        AlertAnswerer openDestination(true);
        RunCommand(window, "SaveAsPDFTitle", out.Path());
        QCOMPARE(openDestination.lastTitle(), QStringLiteral("The document was saved as PDF."));
        const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        QVERIFY(call);
        // The folder goes to the opener as one file URL in its encoded form.
        QCOMPARE(call->arguments,
                 QStringList{QString::fromLatin1(
                     QUrl::fromLocalFile(QString::fromStdString(out.Path().string())).toEncoded())});
        QVERIFY2(call->HasVariable("PATH"), call->environment.c_str());
        QVERIFY(qEnvironmentVariableIsSet("CAIRO_DEBUG_PDF"));
        QVERIFY2(!call->HasVariable("CAIRO_DEBUG_PDF"), call->environment.c_str());
        // The saved PDF keeps all four pages of the sample.
        QCOMPARE(PDFPageCount(out / "Folivo Sample.pdf"), 4);
    }

    void panelStartsInTheDocumentsFolderThenInTheLastOneChosen() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Opens the panel, reads the folder it offers and dismisses it with reject, so nothing is
        // written.
        const auto shownFolder = [&window](const char *action) {
            window->findChild<QAction *>(QString::fromLatin1(action))->trigger();
            ConversionPanel *panel = window->conversionPanel();
            const QString text = panel->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))->text();
            panel->reject();
            return text.toStdString();
        };
        // With nothing chosen yet, the panel offers the folder the sample is in.
        QCOMPARE(shownFolder("SaveAsPDFTitle"), m_Sample.parent_path().string());
        ScratchFolder out;
        AlertAnswerer answerer;
        // A folder used by one command becomes the starting folder for the other commands.
        RunCommand(window, "ConvertToTextTitle", out.Path());
        QCOMPARE(shownFolder("ExtractImagesTitle"), out.Path().string());
        QVERIFY(CloseWindows());
        // The chosen folder outlasts the window: a new window for the sample starts there as well.
        window = OpenShown();
        QCOMPARE(shownFolder("SaveAsPDFTitle"), out.Path().string());
    }

    // A document in a folder whose name is no UTF-8: the panel shows the folder with U+FFFD and, left as it
    // is, writes into that very folder; the alert names it as shown, Open Destination hands its bytes to the
    // desktop, and the next panel, of another document, starts there again.
    void aFolderWhoseNameIsNoUTF8IsKeptByItsBytes() {
        ScratchFolder out;
        // The last byte of this name is not valid UTF-8 by itself, so the name cannot be shown
        // exactly as text.
        const std::filesystem::path folder = out / std::string("caf\xe9");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(m_Sample, folder / "Doc.xps");
        DocumentWindow *window = OpenShown(folder / "Doc.xps");
        QVERIFY(window);
        // Unlike RunCommand, this keeps the folder the panel offers and returns the text it
        // showed.
        const auto save = [](DocumentWindow *saving) {
            saving->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
            ConversionPanel *panel = saving->conversionPanel();
            const QString shown = panel->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))->text();
            panel->accept();
            WaitFor([saving] { return !saving->document().IsConverting(); });
            QCoreApplication::processEvents();
            return shown;
        };
        // The panel shows the bad byte as U+FFFD, yet writing still goes to the real folder, as
        // the page count below proves.
        const QString shownFolder =
            QString::fromStdString(out.Path().string()) + QStringLiteral("/caf\uFFFD");
        {
            FakeDesktopOpener opener;
            AlertAnswerer openDestination(true);
            QCOMPARE(save(window), shownFolder);
            QCOMPARE(openDestination.count(), 1);
            QCOMPARE(openDestination.lastMessage(),
                     QStringLiteral("Saved as “Doc.pdf” in %1.").arg(shownFolder));
            const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
            QVERIFY(call);
            // The URL percent-encodes the raw byte, so the desktop receives the folder's real
            // bytes, not the replacement character.
            QCOMPARE(call->arguments,
                     QStringList{QString::fromLatin1(
                         QUrl::fromLocalFile(QString::fromStdString(out.Path().string())).toEncoded() +
                         "/caf%E9")});
        }
        QCOMPARE(PDFPageCount(folder / "Doc.pdf"), 4);
        QVERIFY(CloseWindows());

        // Another document, the sample, starts in the same folder and writes its PDF next to
        // Doc.pdf.
        window = OpenShown();
        QVERIFY(window);
        AlertAnswerer answerer;
        QCOMPARE(save(window), shownFolder);
        QCOMPARE(FileNames(folder), (std::vector<std::string>{"Doc.pdf", "Doc.xps", "Folivo Sample.pdf"}));
    }

    void aMissingFolderIsCreatedOnlyWhenTheUserAgrees() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        const std::filesystem::path deep = out / "a" / "b" / "c";
        {
            // Constructed with true, this answerer declines the offer to create the folder, and
            // nothing at all is written.
            AlertAnswerer no(true);
            RunCommand(window, "SaveAsPDFTitle", deep);
            QCOMPARE(no.count(), 1);
            QCOMPARE(no.lastTitle(),
                     QStringLiteral("The folder “%1” does not exist.").arg(QString::fromStdString(deep)));
            QCOMPARE(no.lastIcon(), int(QMessageBox::Question));
            // Not even the first missing level, "a", was created.
            QVERIFY(FileNames(out.Path()).empty());
        }
        AlertAnswerer yes;
        // Agreeing creates every missing level. That gives two alerts: the question, then the
        // success alert.
        RunCommand(window, "SaveAsPDFTitle", deep);
        QCOMPARE(yes.count(), 2);
        QCOMPARE(FileNames(deep), std::vector<std::string>{"Folivo Sample.pdf"});
        // The success alert is information, not a warning.
        QCOMPARE(yes.lastTitle(), QStringLiteral("The document was saved as PDF."));
        QCOMPARE(yes.lastIcon(), int(QMessageBox::Information));
    }

    void commandsWriteTheirOutputsThroughThePanels() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        AlertAnswerer answerer;
        RunCommand(window, "SaveAsPDFTitle", out.Path());
        // The second save finds the name taken and appends " 1", for example "Folivo Sample
        // 1.pdf".
        RunCommand(window, "SaveAsPDFTitle", out.Path());
        // The success alert names the file written, whose name was taken.
        QCOMPARE(answerer.lastTitle(), QStringLiteral("The document was saved as PDF."));
        QCOMPARE(
            answerer.lastMessage(),
            QStringLiteral("Saved as “Folivo Sample 1.pdf” in %1.").arg(QString::fromStdString(out.Path())));
        RunCommand(window, "ConvertToTextTitle", out.Path());
        // Extract Images writes TIFF into a folder of its own named after the document, because of
        // the checkbox set here.
        RunCommand(window, "ExtractImagesTitle", out.Path(), [](ConversionPanel *panel) {
            Select(panel, "destinationImageTypePopUp", kImageFormatTIFF);
            panel->findChild<QCheckBox *>(QStringLiteral("createSeparateFolderForEachFileButton"))
                ->setChecked(true);
        });
        // One success alert for each of the four commands.
        QCOMPARE(answerer.count(), 4);
        QCOMPARE(FileNames(out.Path()), (std::vector<std::string>{"Folivo Sample", "Folivo Sample 1.pdf",
                                                                  "Folivo Sample.pdf", "Folivo Sample.txt"}));
        // 612 x 792 points is a Letter page.
        QCOMPARE(PDFPageSize(out / "Folivo Sample 1.pdf", 1), std::string("612 x 792"));
        QVERIFY(PDFText(out / "Folivo Sample.pdf").find("Page 3 of 4") != std::string::npos);
        QVERIFY(ReadFileBytes(out / "Folivo Sample.txt").find("Visit example.org") != std::string::npos);
        const std::vector<std::string> images = FileNames(out / "Folivo Sample");
        QCOMPARE(images.size(), size_t(1));
        QCOMPARE(Tool("identify -format '%m %wx%h'", out / "Folivo Sample" / images[0]),
                 std::string("TIFF 64x48"));

        // Convert As Images asks to create its folder, writes one image per page and ends with its success
        // alert. It opens with the options Extract Images left.
        RunCommand(window, "ConvertAsImagesTitle", out / "images", [](ConversionPanel *panel) {
            auto *perFile =
                panel->findChild<QCheckBox *>(QStringLiteral("createSeparateFolderForEachFileButton"));
            QVERIFY(perFile->isChecked());
            perFile->setChecked(false);
        });
        // Two more alerts: the question for the missing folder and the success alert.
        QCOMPARE(answerer.count(), 6);
        // One image per page of the sample.
        QCOMPARE(FileNames(out / "images").size(), size_t(4));
    }

    // The image commands share their options: multi-page TIFF chosen for pages becomes TIFF for the images,
    // and the next Convert As Images offers multi-page TIFF again.
    void extractImagesFollowsTheFormatChosenForPages() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Opens a command's panel and returns it, read back from the window.
        const auto open = [window](const char *action) {
            window->findChild<QAction *>(QString::fromLatin1(action))->trigger();
            return window->conversionPanel();
        };
        // Dismissing the panel destroys it later, so the helper waits until the window no longer
        // has one.
        const auto close = [window](ConversionPanel *panel) {
            panel->reject();
            return WaitFor([window] { return !window->conversionPanel(); });
        };
        const auto format = [](ConversionPanel *panel) {
            return panel->findChild<QComboBox *>(QStringLiteral("destinationImageTypePopUp"))
                ->currentData()
                .toInt();
        };
        ConversionPanel *panel = open("ConvertAsImagesTitle");
        QVERIFY(panel);
        // Multi-page TIFF is chosen only in Convert As Images.
        Select(panel, "destinationImageTypePopUp", kImageFormatMultiPageTIFF);
        QCOMPARE(format(panel), kImageFormatMultiPageTIFF);
        QVERIFY(close(panel));
        panel = open("ExtractImagesTitle");
        QVERIFY(panel);
        // Extract Images offers no multi-page TIFF, so the shared choice shows there as plain
        // TIFF.
        QCOMPARE(format(panel), kImageFormatTIFF);
        QVERIFY(close(panel));
        panel = open("ConvertAsImagesTitle");
        QVERIFY(panel);
        // Back in Convert As Images the format is still TIFF, since the shared option now holds
        // TIFF, while multi-page TIFF is still on offer.
        QCOMPARE(format(panel), kImageFormatTIFF);
        QVERIFY(panel->findChild<QComboBox *>(QStringLiteral("destinationImageTypePopUp"))
                    ->findData(kImageFormatMultiPageTIFF) >= 0);
        QVERIFY(close(panel));
    }

    // The quality popup of Save As PDF shows for JPEG and JPEG 2000 only, and its caption with it.
    void pdfQualityCaptionGoesWithItsPopup() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
        ConversionPanel *panel = window->conversionPanel();
        QVERIFY(panel);
        auto *quality = panel->findChild<QComboBox *>(QStringLiteral("compressionQualityForPDFPopUp"));
        auto *form = qobject_cast<QFormLayout *>(quality->parentWidget()->layout());
        QVERIFY(form);
        QWidget *caption = form->labelForField(quality);
        QVERIFY(caption);
        // Starting at 1 checks the initial state, where setting the same index changes nothing.
        // Each later tag then checks showing and hiding in turn, ending with 3 followed by 1.
        for (int tag : {1, 0, 2, 3, 1}) {
            Select(panel, "compressionTypeForPDFPopUp", tag);
            QCOMPARE(quality->isVisible(), tag == 1 || tag == 2);
            QCOMPARE(caption->isVisible(), tag == 1 || tag == 2);
        }
        panel->reject();
        QVERIFY(WaitFor([window] { return !window->conversionPanel(); }));
    }

    void imageTypePopupOffersEveryFormatTheKitWrites() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        // Collects the data of every item, so the comparison ignores order and labels.
        const auto tags = [](ConversionPanel *panel) {
            auto *popup = panel->findChild<QComboBox *>(QStringLiteral("destinationImageTypePopUp"));
            std::set<int> list;
            for (int i = 0; i < popup->count(); ++i)
                list.insert(popup->itemData(i).toInt());
            return list;
        };
        // The tags Extract Images must offer, exactly.
        std::set<int> written = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 18, 19, 21};
        window->findChild<QAction *>(QStringLiteral("ExtractImagesTitle"))->trigger();
        QCOMPARE(tags(window->conversionPanel()), written);
        window->conversionPanel()->reject();
        QVERIFY(WaitFor([window] { return !window->conversionPanel(); }));

        window->findChild<QAction *>(QStringLiteral("ConvertAsImagesTitle"))->trigger();
        ConversionPanel *panel = window->conversionPanel();
        // Convert As Images offers these two tags as well.
        written.insert({8, 23});
        QCOMPARE(tags(panel), written);
        // Resolution for 1, 4, 7, 10, 11, 13 and 23; quality for 3 and 4.
        auto *resolution = panel->findChild<QWidget *>(QStringLiteral("imageResolution"));
        auto *quality = panel->findChild<QWidget *>(QStringLiteral("imageCompressionQualitySlider"));
        // Each tag is selected in turn, and the enabled state of the two option controls is
        // checked against the sets above.
        for (int tag : written) {
            Select(panel, "destinationImageTypePopUp", tag);
            QCOMPARE(resolution->isEnabled(), std::set<int>({1, 4, 7, 10, 11, 13, 23}).count(tag) == 1);
            QCOMPARE(quality->isEnabled(), tag == 3 || tag == 4);
        }
        panel->reject();
        QVERIFY(WaitFor([window] { return !window->conversionPanel(); }));

        // The formats new to the popup write files of their kind.
        ScratchFolder out;
        AlertAnswerer answerer;
        // The format tags, each paired with the text expected at the start of the identify output.
        const std::pair<int, const char *> formats[] = {
            {kImageFormatTGA, "TGA"}, {kImageFormatSGI, "SGI"}, {kImageFormatXBitmap, "XBM"}};
        for (const auto &[format, kind] : formats) {
            const std::filesystem::path folder = out / kind;
            // The format is copied into the lambda, because a structured binding cannot be
            // captured directly before C++20.
            RunCommand(window, "ConvertAsImagesTitle", folder, [format = format](ConversionPanel *options) {
                Select(options, "destinationImageTypePopUp", format);
                Select(options, "pageRangeTypePopUp", 1);
            });
            // Done when the one file has its final name.
            std::vector<std::string> files;
            QVERIFY2(WaitFor(
                         [&files, &folder] {
                             files = FileNames(folder);
                             return files.size() == 1 && files[0].find(".part") == std::string::npos;
                         },
                         15000),
                     kind);
            // Only as many characters as `kind` has are compared, so anything identify prints
            // after the format name is ignored.
            QCOMPARE(Tool("identify -format '%m'", folder / files[0]).substr(0, std::strlen(kind)),
                     std::string(kind));
        }

        // PDF: the page itself, with its text, in a file of its own.
        RunCommand(window, "ConvertAsImagesTitle", out / "PDF", [](ConversionPanel *options) {
            Select(options, "destinationImageTypePopUp", kImageFormatPDF);
            Select(options, "pageRangeTypePopUp", 2);
            options->findChild<QLineEdit *>(QStringLiteral("pageRangeStartTextField"))->setText("2");
            options->findChild<QLineEdit *>(QStringLiteral("pageRangeEndTextField"))->setText("3");
        });
        QCOMPARE(FileNames(out / "PDF"),
                 (std::vector<std::string>{"Folivo Sample-2.pdf", "Folivo Sample-3.pdf"}));
        for (int page : {2, 3}) {
            const std::filesystem::path file =
                out / "PDF" / ("Folivo Sample-" + std::to_string(page) + ".pdf");
            QCOMPARE(Tool("qpdf --show-npages", file), std::string("1\n"));
            QCOMPARE(PDFPageSize(file, 1), std::string("612 x 792"));
            const std::string text = PDFText(file);
            // Each file's text holds its own page's caption, so the right page went into each
            // file.
            QVERIFY2(text.find("Page " + std::to_string(page) + " of 4") != std::string::npos, text.c_str());
        }
    }

    // Every Letter page of the sample becomes an icon of the format's largest size: the whole page, centred
    // between transparent margins.
    void iconsHoldEveryPageBetweenTransparentMargins_data() {
        // One row per icon format, with the side the test expects for it.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("side");
        QTest::newRow("Apple icon") << int(kImageFormatAppleIcon) << QStringLiteral("icns") << 1024;
        QTest::newRow("Windows icon") << int(kImageFormatWindowsIcon) << QStringLiteral("ico") << 256;
    }

    void iconsHoldEveryPageBetweenTransparentMargins() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(int, side);
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        AlertAnswerer answerer;
        RunCommand(window, "ConvertAsImagesTitle", out.Path(),
                   [format](ConversionPanel *panel) { Select(panel, "destinationImageTypePopUp", format); });
        QCOMPARE(answerer.lastTitle(), QStringLiteral("The pages were converted to images."));
        std::vector<std::string> expected;
        for (int page = 1; page <= 4; ++page)
            expected.push_back("Folivo Sample-" + std::to_string(page) + "." + extension.toStdString());
        QCOMPARE(FileNames(out.Path()), expected);

        // A Letter page is 8.5 / 11 of the icon's side wide.
        const int pageWidth = int(std::lround(side * 612.0 / 792.0));
        const int left = (side - pageWidth) / 2;
        for (const std::string &name : expected) {
            // Reads the icon into RGBA rows, using the scratch folder for any files the reader
            // needs.
            const IconImage icon = ReadIconImage(out / name, out.Path());
            QCOMPARE(icon.container, extension.toStdString());
            QCOMPARE(icon.width, side);
            QCOMPARE(icon.height, side);
            QCOMPARE(icon.rgba.size(), size_t(side) * size_t(side) * 4);
            // Every fifth row is checked: halfway into either margin the alpha is 0, and the
            // centre column is opaque from top to bottom because the page fills the icon's height.
            for (int y = 0; y < side; y += 5) {
                QCOMPARE(icon.At(left / 2, y)[3], 0);
                QCOMPARE(icon.At(side - 1 - left / 2, y)[3], 0);
                QCOMPARE(icon.At(side / 2, y)[3], 255);
            }
        }
        // The first page shows the picture's red and the gradient's blue inside the page.
        const IconImage first = ReadIconImage(out / expected[0], out.Path());
        bool blue = false, red = false;
        // The colour search stays inside the page's columns and accepts only opaque pixels, so the
        // margins cannot count.
        for (int y = 0; y < side; ++y)
            for (int x = left; x < left + pageWidth; ++x) {
                const std::vector<int> c = first.At(x, y);
                blue = blue || (c[2] > 140 && c[0] < 80 && c[3] == 255);
                red = red || (c[0] > 160 && c[1] < 90 && c[2] < 90 && c[3] == 255);
            }
        QVERIFY(blue && red);
    }

    void invalidPageRangeIsRefusedWithAnAlert() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        AlertAnswerer answerer;
        // A start of 3 and an end of 2 make the range invalid.
        RunCommand(window, "SaveAsPDFTitle", out.Path(), [](ConversionPanel *panel) {
            Select(panel, "pageRangeTypePopUp", 2);
            panel->findChild<QLineEdit *>(QStringLiteral("pageRangeStartTextField"))->setText("3");
            panel->findChild<QLineEdit *>(QStringLiteral("pageRangeEndTextField"))->setText("2");
        });
        // The only alert is the warning. No conversion started, so RunCommand's wait ends at once.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.lastTitle(), QStringLiteral("The page range is not valid."));
        QCOMPARE(answerer.lastIcon(), int(QMessageBox::Warning));
        QVERIFY(FileNames(out.Path()).empty());
    }

    void typingAStartAboveTheEndRaisesTheEnd() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
        ConversionPanel *panel = window->conversionPanel();
        Select(panel, "pageRangeTypePopUp", 2);
        auto *start = panel->findChild<QLineEdit *>(QStringLiteral("pageRangeStartTextField"));
        auto *end = panel->findChild<QLineEdit *>(QStringLiteral("pageRangeEndTextField"));
        QVERIFY(end->isEnabled());
        start->clear();
        // Typing a start above the current end carries the end up with it.
        QTest::keyClicks(start, QStringLiteral("5"));
        QCOMPARE(end->text(), QStringLiteral("5"));
        // A letter is refused by the field, so the start keeps "5".
        QTest::keyClicks(start, QStringLiteral("x"));
        QCOMPARE(start->text(), QStringLiteral("5"));
        panel->reject();
    }

    void cancellingAnExportRemovesItsOutputAndClosesTheWindow() {
        QPointer<DocumentWindow> window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        // The window is the connection's context, so the connection ends with it. The cancel is
        // clicked as soon as the progress bar is first reset, early in the export.
        connect(window->progressSheet(), &ProgressSheet::progressReset, window,
                [window] { window->progressSheet()->cancelButton()->click(); });
        window->findChild<QAction *>(QStringLiteral("SaveAsPDFTitle"))->trigger();
        window->conversionPanel()
            ->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))
            ->setText(QString::fromStdString(out.Path()));
        window->conversionPanel()->accept();
        // A cancelled export closes its window, which the QPointer shows by becoming null.
        QVERIFY(WaitFor([&] { return window.isNull(); }));
        QVERIFY(FileNames(out.Path()).empty());
    }

    // The cancel arrives while the sheet goes away, after the output is complete: it still leaves nothing.
    void aCancelAfterTheOutputIsCompleteLeavesNothing_data() {
        QTest::addColumn<QString>("action");
        // Each row runs one command through the same late-cancel path.
        for (const char *action :
             {"SaveAsPDFTitle", "ConvertToTextTitle", "ExtractImagesTitle", "ConvertAsImagesTitle"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }

    void aCancelAfterTheOutputIsCompleteLeavesNothing() {
        QFETCH(QString, action);
        QPointer<DocumentWindow> window = OpenShown();
        QVERIFY(window);
        ScratchFolder out;
        // The filter is installed on the progress sheet, so the cancel comes exactly when the
        // sheet hides after the output is written.
        CancelOnHide cancel(window);
        window->progressSheet()->installEventFilter(&cancel);
        window->findChild<QAction *>(action)->trigger();
        window->conversionPanel()
            ->findChild<QLineEdit *>(QStringLiteral("destinationFolder"))
            ->setText(QString::fromStdString(out.Path()));
        window->conversionPanel()->accept();
        QVERIFY(WaitFor([&] { return window.isNull(); }));
        // Proves the cancel did arrive while converting; otherwise an empty folder would prove
        // nothing.
        QVERIFY(cancel.cancelled);
        QCOMPARE(FileNames(out.Path()), std::vector<std::string>{});
    }

    void damagedFilesAreReported() {
        const std::filesystem::path notXPS = m_Folder / "Notes.xps";
        // Bytes that are not a package at all: no window is made, and the application keeps an
        // alert instead.
        WriteFileBytes(notXPS, std::string_view("not a package"));
        QVERIFY(!m_Application->OpenFile(notXPS));
        QMessageBox *alert = m_Application->openFailureAlert();
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("The document “Notes.xps” could not be opened."));
        alert->close();

        const std::filesystem::path damaged = m_Folder / "Damaged.xps";
        WriteDamagedPagePackage(damaged);
        // This file opens a window, but its conversion fails, and the window shows a message in
        // place of pages.
        DocumentWindow *window = m_Application->OpenFile(damaged);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return !window->viewMessage().isEmpty(); }));
        QVERIFY(window->viewMessage().contains(QStringLiteral("“Damaged.xps” could not be converted")));
        QVERIFY(!window->pageView()->hasDocument());
        // Without pages the toolbar's go-to control is disabled and shows no number; the scale field is not.
        QVERIFY(!window->findChild<QWidget *>(QStringLiteral("gotoSegmentedToolbarButton"))->isEnabled());
        QCOMPARE(window->findChild<QAction *>(QStringLiteral("gotoSegmentedToolbarButton2"))->text(),
                 QStringLiteral("-"));
        QVERIFY(window->findChild<QLineEdit *>(QStringLiteral("scaleField"))->isEnabled());
        QVERIFY(FileNames(m_Home->CacheFolder()).size() >= 1); // the sample's earlier conversions only
        // A failed conversion leaves no file in the cache: every file there still has the sample's
        // four pages.
        for (const std::string &name : FileNames(m_Home->CacheFolder()))
            QCOMPARE(PDFPageCount(m_Home->CacheFolder() / name), 4);
    }

    // Without a thread for its conversion, the window says why it shows nothing, and closes as any other.
    void withoutAThreadTheWindowSaysItCannotConvert() {
        const std::filesystem::path file = m_Folder / "nothread.xps";
        // A one-page sample written under its own name, so its conversion is not found in the
        // cache.
        WriteSampleDocument(file, 1);
        DocumentWindow *window = nullptr;
        // Painting keeps a thread of its own, as under a limit on the user's processes.
        QVERIFY(PrepareDrawingThreads(true));
        {
            // Refusals last only for this block, so the checks and the close that follow run with
            // threads allowed again.
            const ThreadStartFailures refusals(0);
            window = m_Application->OpenFile(file);
            QVERIFY(window);
            QVERIFY(WaitFor([window] { return !window->viewMessage().isEmpty(); }));
            // At least one thread start was refused while the file was being opened.
            QVERIFY(refusals.Refused() >= 1);
        }
        QVERIFY2(window->viewMessage().contains(QStringLiteral("refused the viewer another thread")),
                 qPrintable(window->viewMessage()));
        // No conversion counts as running, so closing need not wait for one.
        QVERIFY(!window->document().IsConverting());
        QPointer<DocumentWindow> closed = window;
        window->close();
        // The window is gone once the QPointer reads null.
        QVERIFY(WaitFor([&closed] { return closed.isNull(); }));
    }

    // Find Next that cannot start for want of a thread, with the sidebar hidden, shows the search tab saying
    // so.
    void withoutAThreadFindNextSaysSoInTheSearchTab() {
        const std::filesystem::path file = m_Folder / "nothread-find.xps";
        WriteSampleDocument(file, 1);
        QVERIFY(PrepareDrawingThreads(true));
        // These refusals last until the end of the test, so the search below cannot get a thread
        // either.
        const ThreadStartFailures refusals(0);
        QPointer<DocumentWindow> window = m_Application->OpenFile(file);
        QVERIFY(window);
        QVERIFY(WaitFor([&window] { return !window->viewMessage().isEmpty(); }));
        DocumentViewer *viewer = window->viewer();
        SearchPane *pane = viewer->sidebar()->searchPane();
        pane->searchField()->setText(QStringLiteral("light"));
        // Showing the content view hides the sidebar, so the search pane starts hidden.
        viewer->ShowContentView();
        QVERIFY(!pane->isVisible());
        // The action for Find Next. Its failure to start must bring the sidebar back.
        viewer->performFindPanelAction(2);
        QVERIFY(WaitFor([pane] { return pane->isVisible() && pane->notFoundMessage()->isVisible(); }));
        // Tab 3 is the search tab, which shows the reason the search could not start.
        QCOMPARE(viewer->sidebar()->selectedTabIdentifier(), 3);
        QVERIFY2(pane->notFoundMessage()->text().startsWith(
                     QStringLiteral("The search for “light” could not start: the system refused the viewer")),
                 qPrintable(pane->notFoundMessage()->text()));
        window->close();
        QVERIFY(WaitFor([&window] { return window.isNull(); }));
    }

    void closingWhileConvertingWaitsForTheThread() {
        // Closed right after opening, while the sample's conversion is still running.
        QPointer<DocumentWindow> window = m_Application->OpenFile(m_Sample);
        QVERIFY(window);
        window->close();
        // The window goes away only once its conversion thread has finished.
        QVERIFY(WaitFor([&] { return window.isNull(); }));
        // Closing while converting left no partial file in the cache: each file there has all four
        // pages.
        for (const std::string &name : FileNames(m_Home->CacheFolder()))
            QCOMPARE(PDFPageCount(m_Home->CacheFolder() / name), 4);
    }
};

// Creates the application object and runs every private slot as a test. The included moc file is
// needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(DocumentWindowTest)
#include "DocumentWindowTest.moc"
