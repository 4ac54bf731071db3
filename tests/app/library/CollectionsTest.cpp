// Collections through its window and the real "Collections.plist": adding files and folders, sorting,
// removing with the badge, persistence across starts, a damaged store, previews, and the cached PDF that
// a second opening shows without converting again.

#include "AppFixtures.h"
#include "FVUtil.h"
#include "FileBytes.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "ThreadStartFailures.h"
#include "application/Application.h"
#include "controls/FVImageBrowserViewCell.h"
#include "library/CollectionsModel.h"
#include "library/CollectionsSort.h"
#include "library/CollectionsStore.h"
#include "library/DocumentIcon.h"
#include "library/ImageBrowserController.h"
#include "library/ImageBrowserView.h"
#include "library/PreviewMaker.h"
#include "platform/InfoPlist.h"
#include "platform/PropertyList.h"
#include "platform/PropertyListWriter.h"
#include "platform/UserDefaults.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/OutlinePane.h"
#include "viewer/PageView.h"
#include "viewer/ProgressSheet.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

// Keeps the model's order unsorted, so tests can compare orders and use indexOf as a row number.
QStringList Titles(const ImageBrowserController &collections) {
    QStringList titles;
    for (const CollectionItem &item : collections.model()->images())
        titles.append(item.imageTitle());
    return titles;
}

QString Q(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

// Reads the store from disk on every call; a missing or unparsable file gives an empty map through
// value_or and toMap.
QVariantMap StoredEntries() {
    return ReadPropertyList(Q(InfoFolder() / "Collections.plist")).value_or(QVariant()).toMap();
}

// Sets the popup to the item whose data is the sort type, then calls the action directly as a
// user's choice would; a type missing from the popup gives findData -1, which leaves no current
// item.
void ChooseSort(ImageBrowserController &collections, int type) {
    QComboBox *popup = collections.sortPopUpButton();
    popup->setCurrentIndex(popup->findData(type));
    collections.SortPopupAction();
}

} // namespace

class CollectionsTest : public QObject {
    Q_OBJECT

private:
    // One folder for the whole class that holds the sample; each test makes its own library
    // folders beside it.
    ScratchFolder m_Folder;
    std::unique_ptr<PrivateDataHome> m_Home;
    std::filesystem::path m_Sample;

    // What a start of the viewer showed for the sample.
    struct Shown {
        std::filesystem::path pdf;
        bool converted = false;
        QString title;
        int outlineEntries = 0;
        // Stays -1 when the outline has no top-level entries.
        int lastEntryPage = -1;
    };
    // Starts the viewer, opens the file (the sample by default), waits until its pages and outline are up and
    // nothing converts, and ends the viewer.
    Shown ShowInNewStart() { return ShowInNewStart(m_Sample); }
    // A new Application per call is what this file counts as a new start. An empty Shown comes
    // back if the file does not open. The function waits for every window to close, so the next
    // start begins with none.
    Shown ShowInNewStart(const std::filesystem::path &file) {
        Shown shown;
        Application application;
        DocumentWindow *window = application.OpenFile(file);
        if (!window)
            return shown;
        // The progress sheet's reset signal is what the tests count as a conversion having run.
        connect(window->progressSheet(), &ProgressSheet::progressReset, [&shown] { shown.converted = true; });
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        // All three conditions must hold together, so the PDF path, title and outline below are
        // read from a settled window.
        WaitFor([window, outline] {
            return window->pageView()->pagesPainted() > 0 && !window->document().IsConverting() &&
                   outline->isComplete();
        });
        shown.pdf = window->document().PDFFilePath();
        shown.title = window->windowTitle();
        shown.outlineEntries = outline->topLevelItemCount();
        if (shown.outlineEntries > 0)
            shown.lastEntryPage = outline->PageOfItem(outline->topLevelItem(shown.outlineEntries - 1));
        window->close();
        WaitFor([&] { return application.windows().empty(); });
        return shown;
    }

    void AddAndWait(ImageBrowserController &collections, const std::vector<std::filesystem::path> &paths,
                    int index) {
        // The spy is made before the call, so an itemsAdded emitted during addImagesWithPaths
        // itself is caught; a failed QVERIFY here returns from the helper only, while QTest still
        // records the failure.
        QSignalSpy added(&collections, &ImageBrowserController::itemsAdded);
        QVERIFY(collections.addImagesWithPaths(paths, index));
        QVERIFY(added.wait(30000));
    }

private slots:
    void initTestCase() {
        m_Sample = m_Folder / "Sample.xps";
        // Two pages, so subtitles start with "2 Pages," and titles end with "page 1 of 2".
        WriteSampleDocument(m_Sample, 2);
    }
    void init() { m_Home = std::make_unique<PrivateDataHome>(); }
    void cleanup() { m_Home.reset(); }

    // The library holds three documents with mixed-case names and extensions, a Notes.xps that is
    // no package, a text file, and a subfolder with a document inside; adding the folder must give
    // exactly the three, so the rest are rejected, skipped or not entered.
    void addSortRemoveAndReloadThroughTheStore() {
        ScratchFolder library;
        for (const char *name : {"Beta.xps", "alpha.oxps", "Gamma.XPS"})
            std::filesystem::copy_file(m_Sample, library / name);
        WriteFileBytes(library / "Notes.xps", std::string_view("not a package"));
        WriteFileBytes(library / "Readme.txt", std::string_view("text"));
        std::filesystem::create_directory(library / "Inner");
        std::filesystem::copy_file(m_Sample, library / "Inner" / "Deep.xps");

        // A cached PDF of ours, and a PDF of the user's outside the cache folder.
        const std::filesystem::path cache = GetApplicationSupportFolder("Folivo-Files");
        // The first PDF sits in the application support cache folder and the second in the user's
        // library; removal below must delete only the first.
        const std::filesystem::path cachedPDF = cache / "XPStoPDFcached.pdf";
        WriteFileBytes(cachedPDF, std::string_view("%PDF-1.4"));
        const std::filesystem::path userPDF = library / "Mine.pdf";
        WriteFileBytes(userPDF, std::string_view("%PDF-1.4"));

        {
            ImageBrowserController collections;
            QCOMPARE(collections.windowTitle(), QStringLiteral("Collections"));
            AddAndWait(collections, {library.Path()}, 0);
            QCOMPARE(collections.model()->rowCount(), 3);
            QCOMPARE(collections.windowTitle(), QStringLiteral("Collections (3 files)"));
            QCOMPARE(collections.sortPopUpButton()->currentData().toInt(), int(kSortNone));
            // Every item just added comes selected.
            QCOMPARE(collections.imageBrowser()->selectionModel()->selectedIndexes().size(), 3);
            QCOMPARE(collections.model()->at(0).imageSubtitle().left(8), QStringLiteral("2 Pages,"));

            ChooseSort(collections, kSortTitle);
            QCOMPARE(Titles(collections), (QStringList{"alpha", "Beta", "Gamma"}));
            // Once a real sort is chosen, the "none" choice leaves the popup.
            QCOMPARE(collections.sortPopUpButton()->findData(int(kSortNone)), -1);
            // Choosing the same sort again reverses it; titles compare without case, so alpha,
            // Beta, Gamma becomes Gamma, Beta, alpha.
            ChooseSort(collections, kSortTitle);
            QCOMPARE(Titles(collections), (QStringList{"Gamma", "Beta", "alpha"}));
            QVERIFY(collections.isDescendingOrder());

            // A file already there moves to the insertion point.
            AddAndWait(collections, {library / "alpha.oxps"}, 0);
            QCOMPARE(Titles(collections), (QStringList{"alpha", "Gamma", "Beta"}));
            // The repeated add moves the existing item and does not make a second row.
            QCOMPARE(collections.model()->rowCount(), 3);

            // Gamma gets the cached PDF with records of both files; Beta gets the user's PDF with
            // no records.
            collections.AddFileToCollections(library / "Gamma.XPS", cachedPDF, 2, RecordOfFile(cachedPDF),
                                             RecordOfSource(library / "Gamma.XPS"));
            collections.AddFileToCollections(library / "Beta.xps", userPDF, 2);
            // Lookup is by exact path, so the same name in another case finds nothing.
            QCOMPARE(collections.CheckAndGetPDFURLFromCollections(library / "Gamma.XPS").path, cachedPDF);
            QCOMPARE(collections.CheckAndGetPDFURLFromCollections(library / "gamma.xps").path,
                     std::filesystem::path());
        }
        // With the first controller gone, the store holds one entry per item keyed by the file's
        // path, and Gamma's entry names its PDF.
        QCOMPARE(StoredEntries().size(), 3);
        QCOMPARE(StoredEntries().value(Q(library / "Gamma.XPS")).toMap().value("PDFFile").toString(),
                 Q(cachedPDF));

        // A new controller reads the three entries back from the store.
        ImageBrowserController collections;
        QCOMPARE(collections.model()->rowCount(), 3);
        QCOMPARE(collections.windowTitle(), QStringLiteral("Collections (3 files)"));
        collections.resize(1200, 700);
        collections.show();
        ImageBrowserView *view = collections.imageBrowser();
        // Selects the row and scrolls to it so its badge is on screen before the click; the row
        // comes from Titles, which follows model order.
        auto clickBadge = [&](const QString &title) {
            const int row = int(Titles(collections).indexOf(title));
            view->selectionModel()->select(collections.model()->index(row),
                                           QItemSelectionModel::ClearAndSelect);
            view->scrollTo(collections.model()->index(row));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BadgeRect(row).center().toPoint());
        };
        clickBadge(QStringLiteral("Gamma"));
        clickBadge(QStringLiteral("Beta"));
        // The two badge clicks removed two items, and the title counts the one left in the
        // singular.
        QCOMPARE(collections.model()->rowCount(), 1);
        QCOMPARE(collections.windowTitle(), QStringLiteral("Collections (1 file)"));
        // Our cached PDF goes; the user's files stay.
        QVERIFY(!std::filesystem::exists(cachedPDF));
        QVERIFY(std::filesystem::exists(userPDF));
        QVERIFY(std::filesystem::exists(library / "Gamma.XPS"));
        // Only alpha's entry is left in the store.
        QCOMPARE(StoredEntries().keys(), QStringList{Q(library / "alpha.oxps")});
    }

    void aFileMovedAwayLeavesTheStoreAtTheNextStart() {
        ScratchFolder library;
        std::filesystem::copy_file(m_Sample, library / "One.xps");
        std::filesystem::copy_file(m_Sample, library / "Two.xps");
        {
            ImageBrowserController collections;
            AddAndWait(collections, {library / "One.xps", library / "Two.xps"}, 0);
        }
        // After the rename the stored path names nothing: the next start drops that item and its
        // entry, and Moved.xps is not picked up.
        std::filesystem::rename(library / "Two.xps", library / "Moved.xps");
        ImageBrowserController collections;
        QCOMPARE(Titles(collections), QStringList{"One"});
        QCOMPARE(StoredEntries().keys(), QStringList{Q(library / "One.xps")});
    }

    void awkwardPathsComeBackIntact() {
        ScratchFolder library;
        // The name holds an apostrophe, double quotes, non-ASCII letters, an ampersand, angle
        // brackets and a newline; the path must come back equal, and the title loses only the
        // extension.
        const std::filesystem::path file = library / "it's \"ünïcode\" & <more>\nline.xps";
        std::filesystem::copy_file(m_Sample, file);
        {
            ImageBrowserController collections;
            // No PDF, two pages.
            collections.AddFileToCollections(file, {}, 2);
        }
        ImageBrowserController collections;
        QCOMPARE(collections.model()->rowCount(), 1);
        QCOMPARE(collections.model()->at(0).xpsPath, file);
        QCOMPARE(collections.model()->data(collections.model()->index(0), Qt::DisplayRole).toString(),
                 QStringLiteral("it's \"ünïcode\" & <more>\nline"));
    }

    // A name with a control character, which an XML file cannot hold, is kept in its encoded form: the
    // stores stay well-formed XML (other tools read them) and the name comes back byte for byte.
    void aNameWithAControlCharacterKeepsTheStoresWellFormed() {
        ScratchFolder library;
        const std::filesystem::path file = library / std::string("ctl\x01.xps");
        std::filesystem::copy_file(m_Sample, file);
        // Opening the file in a new start records it in both stores checked below.
        const Shown shown = ShowInNewStart(file);
        QVERIFY(!shown.pdf.empty());
        // Makes sure pending writes are on disk before the files are parsed.
        FlushPropertyListWrites();
        // Both the collections store and this test's defaults file are checked.
        for (const std::filesystem::path &store : {InfoFolder() / "Collections.plist", m_Home->DefaultsFile()}) {
            QFile xml(Q(store));
            QVERIFY2(xml.open(QIODevice::ReadOnly), store.c_str());
            QXmlStreamReader reader(&xml);
            // Reads to the end so any malformed part sets the reader's error.
            while (!reader.atEnd())
                reader.readNext();
            QVERIFY2(!reader.hasError(), qPrintable(Q(store) + QStringLiteral(": ") + reader.errorString()));
            QFile raw(Q(store));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            // The control byte must appear percent-encoded in the raw bytes of each store.
            QVERIFY2(raw.readAll().contains("ctl%01.xps"), store.c_str());
        }
        ImageBrowserController collections;
        QCOMPARE(collections.model()->rowCount(), 1);
        QCOMPARE(collections.model()->at(0).xpsPath, file);
        // The reloaded entry still matches the file, so its cache is used without a conversion.
        QVERIFY(!ShowInNewStart(file).converted);
    }

    void damagedStoreIsMovedAsideAndReported() {
        const std::filesystem::path store = InfoFolder() / "Collections.plist";
        // The XML stops inside a key, so it cannot be parsed.
        WriteFileBytes(store, std::string_view("<?xml version=\"1.0\"?><plist><dict><key>broken"));
        ImageBrowserController collections;
        QCOMPARE(collections.model()->rowCount(), 0);
        // The damaged store is moved aside, the model starts empty, and the trouble records where
        // the bytes went.
        QCOMPARE(collections.storeTrouble().kind, StoreTrouble::Kind::MovedAside);
        const std::filesystem::path aside = collections.storeTrouble().path;
        QVERIFY(!aside.empty());
        // The moved copy keeps the damaged bytes, and the store's own path parses again.
        QCOMPARE(ReadFileBytes(aside).substr(0, 5), std::string("<?xml"));
        QVERIFY(ReadPropertyList(Q(store)).has_value());
        // The alert appears only once the window is shown.
        collections.show();
        auto *alert = collections.findChild<QMessageBox *>(QStringLiteral("CollectionsDamagedAlert"));
        QVERIFY(alert && alert->isVisible());
        QVERIFY(alert->informativeText().contains(Q(aside)));
        alert->close();

        // A store whose root is no dictionary goes the same way; the first is kept.
        WriteFileBytes(store, std::string_view("<?xml version=\"1.0\"?><plist><array/></plist>"));
        // A second controller meets a store that parses but has an array root.
        ImageBrowserController second;
        QCOMPARE(second.storeTrouble().kind, StoreTrouble::Kind::MovedAside);
        // Its copy goes to a new path, so the first copy is not overwritten.
        QVERIFY(second.storeTrouble().path != aside);
        QVERIFY(std::filesystem::exists(aside));
    }

    void storeThatCannotBeReadIsKeptAndToldOnce_data() {
        QTest::addColumn<StoreStandIn>("standIn");
        // Cut short and too deep are regular files whose contents cannot be read as a store; a
        // folder and a FIFO are not regular files and are left where they are.
        QTest::newRow("cut short") << StoreStandIn::CutShort;
        QTest::newRow("nested 200,000 deep") << StoreStandIn::NestedTooDeep;
        QTest::newRow("folder") << StoreStandIn::Folder;
        QTest::newRow("FIFO") << StoreStandIn::FIFO;
    }
    void storeThatCannotBeReadIsKeptAndToldOnce() {
        QFETCH(StoreStandIn, standIn);
        const std::filesystem::path folder = InfoFolder();
        const std::filesystem::path store = folder / "Collections.plist";
        MakeStoreStandIn(store, standIn);
        // Recorded so that, for the kinds left in place, each start can check that the path was
        // not replaced.
        const std::filesystem::file_type type = std::filesystem::status(store).type();
        const bool leftInPlace = IsNotRegularFile(standIn);
        // Two starts: a thing left in place is found and reported again at the next start, while a
        // moved file is reported once and the loop ends after the first start.
        for (int start = 0; start < 2; ++start) {
            ImageBrowserController collections;
            QCOMPARE(collections.model()->rowCount(), 0);
            const StoreTrouble &trouble = collections.storeTrouble();
            QCOMPARE(trouble.kind,
                     leftInPlace ? StoreTrouble::Kind::NotRegularFile : StoreTrouble::Kind::MovedAside);
            // Only a visible box counts, so one closed earlier cannot satisfy the checks.
            auto visibleAlert = [&collections]() -> QMessageBox * {
                for (auto *box :
                     collections.findChildren<QMessageBox *>(QStringLiteral("CollectionsDamagedAlert")))
                    if (box->isVisible())
                        return box;
                return nullptr;
            };
            collections.show();
            QMessageBox *alert = visibleAlert();
            QVERIFY(alert);
            QVERIFY(alert->informativeText().contains(Q(trouble.path)));
            alert->close();
            // Hiding and showing the same controller again brings no second alert, so it is shown
            // once per controller.
            collections.hide();
            collections.show();
            QVERIFY(!visibleAlert());
            if (!leftInPlace)
                break;
            QCOMPARE(std::filesystem::status(store).type(), type);
        }
        // Nothing but the store, and the damaged copy of a list that was moved aside.
        std::vector<std::string> names;
        // A moved store leaves its copy as "Collections damaged.plist"; nothing else may be left
        // in the folder.
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (leftInPlace)
            QCOMPARE(names, std::vector<std::string>{"Collections.plist"});
        else
            QCOMPARE(names, (std::vector<std::string>{"Collections damaged.plist", "Collections.plist"}));
    }

    void zoomAndSortComeFromThePreferences() {
        // A stored zoom of 0.0 gives a slider value of 40 and cells of 205 by 205, the zoom a
        // later test calls 0.4.
        SetUserDefault(QStringLiteral("CollectionsZoom"), 0.0);
        ImageBrowserController collections;
        QCOMPARE(collections.zoomSlider()->value(), 40);
        QCOMPARE(collections.imageBrowser()->cell()->CellSize(), QSize(205, 205));
        // The slider runs in hundredths: 80 stores 0.8 and doubles the cells to 410 by 410.
        collections.zoomSlider()->setValue(80);
        QCOMPARE(GetUserDefault(QStringLiteral("CollectionsZoom")).toDouble(), 0.8);
        QCOMPARE(collections.imageBrowser()->cell()->CellSize(), QSize(410, 410));
        // Choosing size sort stores that type and ascending order (false).
        ChooseSort(collections, kSortSize);
        QCOMPARE(GetUserDefault(QStringLiteral("CollectionsSort")).toInt(), int(kSortSize));
        QCOMPARE(GetUserDefault(QStringLiteral("CollectionsSortOrder")).toBool(), false);
    }

    // Files dropped from outside go where they fall, a name that is no UTF-8 by its bytes.
    void filesDroppedFromOutsideAreAddedWhereTheyFall() {
        ScratchFolder library;
        // The last name carries a byte that is not valid UTF-8 on its own.
        for (const char *name : {"One.xps", "Two.xps", "Three.xps", "Fo\xfcr.xps"})
            std::filesystem::copy_file(m_Sample, library / name);
        ImageBrowserController collections;
        collections.resize(1200, 700);
        collections.show();
        // Each path goes in at index 0 in turn, so they end up reversed: Two, then One.
        collections.addImagesWithPathsNow({library / "One.xps", library / "Two.xps"}, 0);
        QCOMPARE(Titles(collections), (QStringList{"Two", "One"}));
        ImageBrowserView *view = collections.imageBrowser();
        QMimeData data;
        // Notes.txt was never written, so it must be skipped; the last URL appends the byte
        // percent-encoded to the folder's encoded URL, so the local path keeps that byte as it is.
        data.setUrls({QUrl::fromLocalFile(Q(library / "Three.xps")),
                      QUrl::fromLocalFile(Q(library / "Notes.txt")),
                      QUrl::fromEncoded(QUrl::fromLocalFile(Q(library.Path())).toEncoded() + "/Fo%FCr.xps")});
        // Dropping on the centre of row 1 inserts at index 1, and the dropped files again end up
        // reversed.
        const QPoint onSecond = view->visualRect(collections.model()->index(1)).center();
        QDragEnterEvent enter(onSecond, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(onSecond, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &drop);
        QCOMPARE(Titles(collections), (QStringList{"Two", "Fo\uFFFDr", "Three", "One"}));
        // The title shows U+FFFD, but the stored path keeps the original byte.
        QCOMPARE(collections.model()->at(1).xpsPath, library / "Fo\xfcr.xps");
        // All four items have store entries.
        QCOMPARE(StoredEntries().size(), 4);
    }

    void missingFileOffersRemoval() {
        ScratchFolder library;
        std::filesystem::copy_file(m_Sample, library / "Gone.xps");
        ImageBrowserController collections;
        AddAndWait(collections, {library / "Gone.xps"}, 0);
        // The file is deleted after it was added, so the double-click finds it missing.
        std::filesystem::remove(library / "Gone.xps");
        collections.show();
        collections.cellWasDoubleClickedAtIndex(0);
        auto *alert = collections.findChild<QMessageBox *>(QStringLiteral("FileMissingAlert"));
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("The file “Gone.xps” cannot be found."));
        // The default button removes the item, and its store entry goes with it.
        alert->defaultButton()->click();
        QCOMPARE(collections.model()->rowCount(), 0);
        QVERIFY(StoredEntries().isEmpty());
    }

    void secondOpenShowsTheCachedPDFWithoutConverting() {
        Application application;
        DocumentWindow *window = application.OpenFile(m_Sample);
        QVERIFY(window);
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        // The first open converts, and the PDF it made is what the controller and the store must
        // record.
        const std::filesystem::path pdf = window->document().PDFFilePath();
        ImageBrowserController *collections = application.imageBrowserController();
        QCOMPARE(collections->CheckAndGetPDFURLFromCollections(m_Sample).path, pdf);
        QCOMPARE(StoredEntries().value(Q(m_Sample)).toMap().value("PDFFile").toString(), Q(pdf));
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));

        // A second open in the same application.
        window = application.OpenFile(m_Sample);
        QVERIFY(window);
        // The Window menu shows and hides Collections.
        auto *windowMenu = window->findChild<QMenu *>(QStringLiteral("windowMenu"));
        auto *showCollections = window->findChild<QAction *>(QStringLiteral("ShowCollections"));
        // aboutToShow is what sets the action's label to match whether Collections is showing.
        emit windowMenu->aboutToShow();
        QCOMPARE(showCollections->text(), QStringLiteral("Show Collections"));
        showCollections->trigger();
        QVERIFY(collections->isVisible());
        QCOMPARE(collections->windowTitle(), QStringLiteral("Collections (1 file)"));
        emit windowMenu->aboutToShow();
        QCOMPARE(showCollections->text(), QStringLiteral("Hide Collections"));
        showCollections->trigger();
        QVERIFY(!collections->isVisible());
        int conversions = 0;
        // Counting starts only here, after the menu checks, while the reopened window loads.
        connect(window->progressSheet(), &ProgressSheet::progressReset, [&conversions] { ++conversions; });
        // The PDF is found whole on the conversion thread, then shown.
        QVERIFY(WaitFor(
            [window] { return window->pageView()->hasDocument() && !window->document().IsConverting(); }));
        QCOMPARE(window->document().PDFFilePath(), pdf);
        // Gives a late conversion time to start before the count is checked; the cache folder must
        // still hold just the one PDF.
        QTest::qWait(200);
        QCOMPARE(conversions, 0);
        QCOMPARE(FileNames(m_Home->CacheFolder()).size(), size_t(1));
        QCOMPARE(window->windowTitle(), QStringLiteral("Sample.xps (page 1 of 2)"));
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));

        // Without its PDF the file is converted again.
        std::filesystem::remove(pdf);
        window = application.OpenFile(m_Sample);
        QVERIFY(window->document().IsConverting());
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        QVERIFY(window->document().PDFFilePath() != pdf);
        QCOMPARE(collections->CheckAndGetPDFURLFromCollections(m_Sample).path,
                 window->document().PDFFilePath());
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
    }

    // The first document of a start is looked up before the Collections window exists.
    void aNewStartShowsTheCachedPDFOfItsFirstDocumentWithoutConverting() {
        std::filesystem::path pdf;
        {
            Application application;
            DocumentWindow *window = application.OpenFile(m_Sample);
            QVERIFY(window);
            QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
            pdf = window->document().PDFFilePath();
            window->close();
            QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        }
        // A second start reuses that PDF for its first document.
        Application application;
        DocumentWindow *window = application.OpenFile(m_Sample);
        QVERIFY(window);
        QVERIFY(WaitFor(
            [window] { return window->pageView()->hasDocument() && !window->document().IsConverting(); }));
        QCOMPARE(window->document().PDFFilePath(), pdf);
        QCOMPARE(application.imageBrowserController()->CheckAndGetPDFURLFromCollections(m_Sample).path, pdf);
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
    }

    // A cache that is not the file committed (cut short, cut right after cairo's own end of file, so that
    // it reads as a whole PDF without our outline and links, or changed) is converted again, and the
    // damaged file goes.
    void aCacheThatIsNotTheFileCommittedIsConvertedAgainAndRemoved_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << QStringLiteral("cut short");
        QTest::newRow("cut after cairo's end of file") << QStringLiteral("cut after cairo");
        QTest::newRow("a byte changed") << QStringLiteral("byte changed");
    }
    void aCacheThatIsNotTheFileCommittedIsConvertedAgainAndRemoved() {
        QFETCH(QString, damage);
        // The first start converts; the PDF it made is the one damaged below.
        const Shown first = ShowInNewStart();
        QVERIFY(first.converted);
        QCOMPARE(first.lastEntryPage, 1);
        std::string bytes = ReadFileBytes(first.pdf);
        if (damage == QStringLiteral("cut short")) {
            // Keeps four fifths of the bytes, so 10,000 bytes become 8,000.
            bytes.resize(bytes.size() * 4 / 5);
        } else if (damage == QStringLiteral("cut after cairo")) {
            // Cuts right after the first "%%EOF" and the newline that follows it; the check below
            // requires bytes after that point, so the cut removes something.
            size_t end = bytes.find("%%EOF");
            QVERIFY(end != std::string::npos);
            end += 5;
            if (end < bytes.size() && bytes[end] == '\n')
                ++end;
            // Our additions follow; what is left is a PDF a reader takes as whole.
            QVERIFY(end < bytes.size());
            bytes.resize(end);
        } else {
            // Flips bit 0x20 of the middle byte; the size stays the same, so only the recorded
            // digest can show the change.
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        }
        WriteFileBytes(first.pdf, bytes);
        if (damage == QStringLiteral("cut after cairo"))
            QCOMPARE(PDFPageCount(first.pdf), 2);

        const Shown again = ShowInNewStart();
        // After each kind of damage the file converts again into a new path with its full outline,
        // and the cache folder holds only the new PDF, so the damaged one was deleted.
        QVERIFY(again.converted);
        QVERIFY(!again.pdf.empty() && again.pdf != first.pdf);
        QCOMPARE(again.title, QStringLiteral("Sample.xps (page 1 of 2)"));
        QCOMPARE(again.outlineEntries, 2);
        QCOMPARE(again.lastEntryPage, 1);
        QCOMPARE(PDFPageCount(again.pdf), 2);
        QCOMPARE(FileNames(m_Home->CacheFolder()), std::vector<std::string>{again.pdf.filename().string()});
        const QVariantMap entry = StoredEntries().value(Q(m_Sample)).toMap();
        const CacheFileRecord record = RecordOfFile(again.pdf);
        // The entry's size and digest now match the new PDF.
        QCOMPARE(entry.value("PDFFileSize").toLongLong(), record.size);
        QCOMPARE(entry.value("PDFFileDigest").toByteArray(), record.digest);

        // The new cache is shown as it is.
        const Shown third = ShowInNewStart();
        QVERIFY(!third.converted);
        QCOMPARE(third.pdf, again.pdf);
    }

    // An entry from a store written without one of the records keeps working: its cache cannot be told
    // whole, or told to be of the file as it is, so the file is converted once more, the old cache goes, and
    // the entry keeps its keys and their types.
    void aCacheRecordedWithoutItsRecordIsConvertedOnceMore_data() {
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("the PDF's") << QStringList{"PDFFileSize", "PDFFileDigest"};
        QTest::newRow("the XPS file's") << QStringList{"XPSFileSize", "XPSFileModified"};
        QTest::newRow("both") << QStringList{"PDFFileSize", "PDFFileDigest", "XPSFileSize",
                                             "XPSFileModified"};
        QTest::newRow("the XPS file's inode and change time")
            << QStringList{"XPSFileInode", "XPSFileChanged"};
    }
    void aCacheRecordedWithoutItsRecordIsConvertedOnceMore() {
        QFETCH(QStringList, missing);
        // The first start writes a full entry, and each recorded field is checked against the
        // files before some are removed.
        const Shown first = ShowInNewStart();
        QVariantMap store = StoredEntries();
        QVariantMap entry = store.value(Q(m_Sample)).toMap();
        QCOMPARE(entry.value("PDFFileSize").toLongLong(), qlonglong(std::filesystem::file_size(first.pdf)));
        // The digest is 32 bytes long.
        QCOMPARE(entry.value("PDFFileDigest").toByteArray().size(), 32);
        const SourceFileRecord source = RecordOfSource(m_Sample);
        QCOMPARE(entry.value("XPSFileSize").toLongLong(), qlonglong(std::filesystem::file_size(m_Sample)));
        QCOMPARE(entry.value("XPSFileModified").toLongLong(), source.modified);
        QCOMPARE(entry.value("XPSFileInode").toLongLong(), qlonglong(source.inode));
        QCOMPARE(entry.value("XPSFileChanged").toLongLong(), source.changed);
        for (const QString &key : missing)
            entry.remove(key);
        store.insert(Q(m_Sample), entry);
        // The edited entry is written back through the store writer before the next start reads
        // it.
        QVERIFY(WriteInfoPlist(store, QStringLiteral("Collections.plist")));

        const Shown second = ShowInNewStart();
        QVERIFY(second.converted);
        QVERIFY(!second.pdf.empty() && second.pdf != first.pdf);
        QCOMPARE(FileNames(m_Home->CacheFolder()), std::vector<std::string>{second.pdf.filename().string()});
        entry = StoredEntries().value(Q(m_Sample)).toMap();
        // After conversion the entry has exactly these ten keys, each with its given type,
        // whichever keys were removed.
        const struct {
            const char *key;
            QMetaType::Type type;
        } fields[] = {{"URLData", QMetaType::QByteArray},    {"PDFFile", QMetaType::QString},
                      {"PDFPageCount", QMetaType::LongLong}, {"Date", QMetaType::QDateTime},
                      {"PDFFileSize", QMetaType::LongLong},  {"PDFFileDigest", QMetaType::QByteArray},
                      {"XPSFileSize", QMetaType::LongLong},  {"XPSFileModified", QMetaType::LongLong},
                      {"XPSFileInode", QMetaType::LongLong}, {"XPSFileChanged", QMetaType::LongLong}};
        QCOMPARE(entry.size(), qsizetype(std::size(fields)));
        for (const auto &field : fields)
            QVERIFY2(entry.value(QString::fromLatin1(field.key)).typeId() == field.type, field.key);
        QCOMPARE(entry.value("PDFFile").toString(), Q(second.pdf));
        QCOMPARE(entry.value("PDFPageCount").toLongLong(), 2);

        const Shown third = ShowInNewStart();
        QVERIFY(!third.converted);
        QCOMPARE(third.pdf, second.pdf);
    }

    // Adding a file already shown, through the add panel or a drop, keeps its cache and what is known of it.
    void aFileAddedAgainKeepsItsCache() {
        const Shown first = ShowInNewStart();
        QVERIFY(first.converted);
        {
            ImageBrowserController collections;
            // Adding the sample again, after a start has already recorded it, must keep its cache
            // and records.
            AddAndWait(collections, {m_Sample}, 0);
            QCOMPARE(collections.model()->rowCount(), 1);
        }
        const Shown again = ShowInNewStart();
        QVERIFY(!again.converted);
        QCOMPARE(again.pdf, first.pdf);
    }

    // A file replaced since its cache was made (another document copied over it, the same bytes written
    // again later, or copied over with the time kept as `cp -p` does) is converted again and shows its own
    // pages; its old cache goes, and its entry counts its pages.
    void aReplacedFileIsConvertedAgainAndItsOldCacheGoes_data() {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<bool>("timeKept");
        QTest::newRow("a document of one page copied over it") << 1 << false << false;
        QTest::newRow("the same bytes written again later") << 4 << true << false;
        QTest::newRow("the same size copied over with its time kept") << 4 << true << true;
    }
    void aReplacedFileIsConvertedAgainAndItsOldCacheGoes() {
        QFETCH(int, pages);
        QFETCH(bool, sameBytes);
        QFETCH(bool, timeKept);
        ScratchFolder library;
        const std::filesystem::path file = library / "c.xps";
        // Four pages first, so a one-page replacement changes both size and page count.
        WriteSampleDocument(file, 4);
        const Shown first = ShowInNewStart(file);
        QVERIFY(first.converted);
        QCOMPARE(first.title, QStringLiteral("c.xps (page 1 of 4)"));
        const std::filesystem::file_time_type written = std::filesystem::last_write_time(file);
        // With the same bytes, the file is removed and written again, so it is a new file of equal
        // content; otherwise a one-page document is copied over it.
        if (sameBytes) {
            const std::string bytes = ReadFileBytes(file);
            std::filesystem::remove(file);
            WriteFileBytes(file, bytes);
        } else {
            WriteSampleDocument(library / "one.xps", 1);
            std::filesystem::copy_file(library / "one.xps", file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // However coarse the file system's clock.
        std::filesystem::last_write_time(file, timeKept ? written : written + std::chrono::seconds(2));

        // Every row converts again; in the time-kept row the size and modified time equal the
        // record, so another recorded field must show the change.
        const Shown again = ShowInNewStart(file);
        QVERIFY(again.converted);
        QVERIFY(!again.pdf.empty() && again.pdf != first.pdf);
        QCOMPARE(again.title, QStringLiteral("c.xps (page 1 of %1)").arg(pages));
        QCOMPARE(PDFPageCount(again.pdf), pages);
        QCOMPARE(FileNames(m_Home->CacheFolder()), std::vector<std::string>{again.pdf.filename().string()});
        const QVariantMap entry = StoredEntries().value(Q(file)).toMap();
        // The entry now records the new page count and the file's current size, modified time and
        // inode.
        QCOMPARE(entry.value("PDFPageCount").toLongLong(), pages);
        QCOMPARE(entry.value("XPSFileSize").toLongLong(), qlonglong(std::filesystem::file_size(file)));
        QCOMPARE(entry.value("XPSFileModified").toLongLong(), RecordOfSource(file).modified);
        QCOMPARE(entry.value("XPSFileInode").toLongLong(), qlonglong(RecordOfSource(file).inode));

        const Shown third = ShowInNewStart(file);
        QVERIFY(!third.converted);
        QCOMPARE(third.pdf, again.pdf);
    }

    // Two files whose names differ only in a byte that is no UTF-8, shown alike with U+FFFD, keep an entry
    // and a cache each: open at once and after a new start, each window shows its own pages, nothing is
    // converted twice, and removing one entry removes its cache alone.
    void namesThatDifferOnlyInBytesThatAreNoUTF8KeepAnEntryEach() {
        ScratchFolder library;
        // The two names differ only in one byte that is not valid UTF-8 alone; both titles show
        // U+FFFD, so only the raw bytes tell them apart.
        const std::filesystem::path four = library / std::string("na\xefve.xps");
        const std::filesystem::path one = library / std::string("na\xeeve.xps");
        WriteSampleDocument(four, 4);
        WriteSampleDocument(one, 1);
        const QString title = QStringLiteral("na\uFFFDve.xps (page 1 of %1)");
        // Opens both at once; the windows, and how many conversions ran.
        const auto openBoth = [&](Application &application, int &conversions) {
            std::vector<DocumentWindow *> windows;
            for (const std::filesystem::path &file : {four, one}) {
                DocumentWindow *window = application.OpenFile(file);
                if (!window)
                    return windows;
                connect(window->progressSheet(), &ProgressSheet::progressReset,
                        [&conversions] { ++conversions; });
                windows.push_back(window);
            }
            WaitFor([&] { return ShownAndSettled(windows[0]) && ShownAndSettled(windows[1]); });
            return windows;
        };
        std::filesystem::path pdfOfFour, pdfOfOne;
        {
            Application application;
            int conversions = 0;
            const std::vector<DocumentWindow *> windows = openBoth(application, conversions);
            QCOMPARE(windows.size(), size_t(2));
            QVERIFY(windows[0] != windows[1]);
            QCOMPARE(windows[0]->windowTitle(), title.arg(4));
            QCOMPARE(windows[1]->windowTitle(), title.arg(1));
            // Two files make two conversions into two distinct PDFs, each with its own page count.
            QCOMPARE(conversions, 2);
            pdfOfFour = windows[0]->document().PDFFilePath();
            pdfOfOne = windows[1]->document().PDFFilePath();
            QVERIFY(pdfOfFour != pdfOfOne);
            QCOMPARE(PDFPageCount(pdfOfFour), 4);
            QCOMPARE(PDFPageCount(pdfOfOne), 1);
            CloseAllWindows(application);
        }
        // Sorted so the comparison does not depend on map order.
        const auto storedPDFs = [] {
            QStringList pdfs;
            for (const QVariant &entry : StoredEntries())
                pdfs.append(entry.toMap().value("PDFFile").toString());
            pdfs.sort();
            return pdfs;
        };
        const auto sorted = [](QStringList list) {
            list.sort();
            return list;
        };
        // The store has one entry per file, each naming its own PDF.
        QCOMPARE(storedPDFs(), sorted({Q(pdfOfFour), Q(pdfOfOne)}));
        QCOMPARE(FileNames(m_Home->CacheFolder()).size(), size_t(2));

        Application application;
        int conversions = 0;
        const std::vector<DocumentWindow *> windows = openBoth(application, conversions);
        QCOMPARE(windows.size(), size_t(2));
        QCOMPARE(windows[0]->windowTitle(), title.arg(4));
        QCOMPARE(windows[1]->windowTitle(), title.arg(1));
        QCOMPARE(windows[0]->document().PDFFilePath(), pdfOfFour);
        QCOMPARE(windows[1]->document().PDFFilePath(), pdfOfOne);
        // The second start finds both caches, so nothing converts.
        QCOMPARE(conversions, 0);
        QCOMPARE(FileNames(m_Home->CacheFolder()).size(), size_t(2));
        ImageBrowserController *collections = application.imageBrowserController();
        QCOMPARE(collections->model()->rowCount(), 2);
        CloseAllWindows(application);

        int row = 0;
        // Finds the row of the one-page file by exact path bytes, since the titles are alike.
        while (row < collections->model()->rowCount() && collections->model()->at(row).xpsPath != one)
            ++row;
        collections->RemoveItemsAtIndexes({row});
        QCOMPARE(collections->model()->rowCount(), 1);
        // Only that file's PDF leaves the cache folder; the other entry and both source files
        // stay.
        QCOMPARE(FileNames(m_Home->CacheFolder()), std::vector<std::string>{pdfOfFour.filename().string()});
        QCOMPARE(storedPDFs(), QStringList{Q(pdfOfFour)});
        QVERIFY(std::filesystem::exists(four) && std::filesystem::exists(one));
    }

    void aDamagedStoreFoundWhenTheFirstDocumentOpensIsToldWhenCollectionsShows() {
        const std::filesystem::path store = InfoFolder() / "Collections.plist";
        // The same cut-off store as above, but here the first document's open is what loads it.
        WriteFileBytes(store, std::string_view("<?xml version=\"1.0\"?><plist><dict><key>broken"));
        Application application;
        DocumentWindow *window = application.OpenFile(m_Sample);
        QVERIFY(window);
        ImageBrowserController *collections = application.imageBrowserController();
        // The trouble is known before Collections is shown, and the alert appears at its first
        // show.
        QCOMPARE(collections->storeTrouble().kind, StoreTrouble::Kind::MovedAside);
        collections->show();
        auto *alert = collections->findChild<QMessageBox *>(QStringLiteral("CollectionsDamagedAlert"));
        QVERIFY(alert && alert->isVisible());
        QVERIFY(alert->informativeText().contains(Q(collections->storeTrouble().path)));
        alert->close();
        collections->hide();
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
    }

    void startingWithoutAFileShowsCollections() {
        {
            Application application;
            // With no file, Collections shows, no document window opens, and no file dialog is
            // visible.
            QVERIFY(application.OpenAtStart({}));
            QVERIFY(application.imageBrowserController()->isVisible());
            QVERIFY(application.windows().empty());
            for (QWidget *widget : QApplication::topLevelWidgets())
                QVERIFY(!qobject_cast<QFileDialog *>(widget) || !widget->isVisible());
        }
        Application application;
        // With a file, one window opens and Collections stays hidden.
        QVERIFY(application.OpenAtStart({m_Sample}));
        QCOMPARE(application.windows().size(), size_t(1));
        QVERIFY(!application.imageBrowserController()->isVisible());
        CloseAllWindows(application);
    }

    void itemsOfTheSameNameAreToldApart() {
        CollectionsModel model;
        const auto item = [](const char *path) {
            CollectionItem made;
            made.xpsPath = path;
            made.pageCount = 1;
            return made;
        };
        // Two Report.xps files in different folders, a Report.oxps beside one of them, and
        // Other.xps.
        model.SetImages(
            {item("/a/Report.xps"), item("/a/Report.oxps"), item("/b/Report.xps"), item("/a/Other.xps")});
        const auto shown = [&model] {
            QStringList titles;
            for (int row = 0; row < model.rowCount(); ++row)
                titles.append(model.data(model.index(row), Qt::DisplayRole).toString());
            return titles;
        };
        // The same name and extension in two folders adds the folder; a shared stem alone adds the
        // extension; a unique stem shows alone.
        QCOMPARE(shown(), (QStringList{"Report.xps (a)", "Report.oxps", "Report.xps (b)", "Other"}));
        QSignalSpy changed(&model, &CollectionsModel::dataChanged);
        // Removing /b/Report.xps ends the folder clash, so /a's label changes, and dataChanged
        // must report that.
        model.RemoveRows({2});
        QCOMPARE(shown(), (QStringList{"Report.xps", "Report.oxps", "Other"}));
        QVERIFY(!changed.isEmpty());
        // Once the .oxps goes, Report has no rival and loses its extension.
        model.RemoveRows({1});
        QCOMPARE(shown(), (QStringList{"Report", "Other"}));
    }

    // Without a thread to be had, files are still added and previews still made, between events.
    void withoutThreadsFilesAreAddedAndPreviewsMade() {
        const Shown shown = ShowInNewStart();
        QVERIFY(!shown.pdf.empty());
        // While this object lives, thread starts are refused, as its Refused count shows below.
        const ThreadStartFailures refusals(0);
        PreviewMaker maker;
        QSignalSpy made(&maker, &PreviewMaker::previewMade);
        maker.Request(QStringLiteral("key"), Q(shown.pdf), QSize(64, 64));
        // The work may finish before wait() is called, so a signal the spy has already caught
        // counts.
        QVERIFY(made.count() == 1 || made.wait(30000));
        QCOMPARE(made.first().first().toString(), QStringLiteral("key"));
        // The preview comes back under its key at the requested height of 64.
        QCOMPARE(made.first().last().value<QImage>().height(), 64);

        ScratchFolder library;
        WriteSampleDocument(library / "added.xps", 2);
        ImageBrowserController collections;
        QSignalSpy added(&collections, &ImageBrowserController::itemsAdded);
        // Adding a folder must also finish with thread starts refused.
        QVERIFY(collections.addImagesWithPaths({library.Path()}, 0));
        QVERIFY(added.count() == 1 || added.wait(30000));
        QVERIFY(Titles(collections).contains(QStringLiteral("added")));
        // At least two thread starts were refused, and both the preview and the adding still
        // finished.
        QVERIFY(refusals.Refused() >= 2);
    }

    void previewsArriveInTheBackground() {
        Application application;
        DocumentWindow *window = application.OpenFile(m_Sample);
        QVERIFY(WaitFor([window] { return ShownAndSettled(window); }));
        window->close();
        QVERIFY(WaitFor([&] { return application.windows().empty(); }));
        ImageBrowserController *collections = application.imageBrowserController();
        CollectionsModel *model = collections->model();
        QCOMPARE(model->rowCount(), 1);
        const auto shown = [model] {
            return model->data(model->index(0), Qt::DecorationRole).value<QImage>();
        };
        // Everything comes at the size of the cells' image frame: 205 by 165 at the zoom of 0.4.
        const QSize frame = collections->imageBrowser()->imageFrameSize();
        QCOMPARE(frame, QSize(205, 165));
        QCOMPARE(model->previewSize(), frame);
        // Before any preview exists, the cell shows the document icon scaled to the frame.
        QCOMPARE(shown(), DocumentIcon(false).scaled(frame, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        QVERIFY(WaitFor([model] { return model->previewsMade() > 0; }));
        // The first page of the sample, letter size, as high as the frame, and the same image at every
        // paint: scrolling does not scale it again.
        const QImage preview = shown();
        // A letter page of 612 by 792 scaled to a height of 165 gives 165*612/792 = 127 in integer
        // division, with one pixel of slack.
        QCOMPARE(preview.height(), 165);
        QVERIFY(std::abs(preview.width() - 165 * 612 / 792) <= 1);
        // Equal cache keys mean the same stored image comes back, not a new scaling.
        QCOMPARE(shown().cacheKey(), preview.cacheKey());

        // A new zoom scales the preview once at once, then a preview of the new size replaces it.
        const int made = model->previewsMade();
        // A slider value of 100 means a zoom of 1.0, where the frame becomes 512 by 460.
        collections->zoomSlider()->setValue(100);
        QCOMPARE(model->previewSize(), QSize(512, 460));
        // At once, the old preview is scaled to the new height, and two reads still return the
        // same image.
        QCOMPARE(shown().height(), 460);
        QCOMPARE(shown().cacheKey(), shown().cacheKey());
        QVERIFY(WaitFor([model, made] { return model->previewsMade() > made; }));
        const QImage sharp = shown();
        QCOMPARE(sharp.height(), 460);
        // 460*612/792 gives 355 in integer division, again with one pixel of slack.
        QVERIFY(std::abs(sharp.width() - 460 * 612 / 792) <= 1);
        // A different cache key shows that the newly made preview replaced the scaled one.
        QVERIFY(sharp.cacheKey() != preview.cacheKey());
    }
};

QTEST_MAIN(CollectionsTest)
#include "CollectionsTest.moc"
