// The outline tab over PDFs made here: entries read on a thread of their own with every kind of destination,
// the nesting shown and expanded, the entry of the page shown selected among the rows shown, clicks that go
// to an entry's page, an entry asked for found first, and the document window listing its outline after
// its pages are up.
#include "viewer/OutlinePane.h"
#include "AppTestCase.h"
#include "FileBytes.h"
#include "HostileFiles.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/OutlineReader.h"
#include "viewer/PageView.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 12;

// An outline entry of the fixture: its title (PDF text), what leads to its page, and its children.
struct Node {
    std::string title;
    std::string target; // entries of the item's dictionary: /Dest or /A; empty for none
    std::vector<Node> children;
};

std::string PageRef(int page) {
    return std::to_string(3 + page) + " 0 R";
}

// A PDF of `pages` empty pages whose outline holds `top`, with the named destinations "partA", "partB1" and
// "second" (pages 2, 9 and 5) in its name tree.
std::string OutlinePDF(const std::vector<Node> &top, int pages = kPages) {
    std::vector<std::string> objects(size_t(2 + pages));
    std::string kids;
    for (int page = 0; page < pages; ++page) {
        kids += PageRef(page) + " ";
        objects[size_t(2 + page)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    const int root = int(objects.size()) + 1;
    objects.emplace_back();
    // Items are numbered as they are written, depth first; each level links its items to one another.
    std::function<std::pair<int, int>(const std::vector<Node> &, int)> write =
        [&](const std::vector<Node> &nodes, int parent) -> std::pair<int, int> {
        std::vector<int> numbers;
        for (size_t i = 0; i < nodes.size(); ++i) {
            numbers.push_back(int(objects.size()) + 1);
            objects.emplace_back();
            const Node &node = nodes[i];
            const auto [first, last] = write(node.children, numbers.back());
            std::string item =
                "<< /Title " + node.title + " /Parent " + std::to_string(parent) + " 0 R " + node.target;
            if (first)
                item += " /First " + std::to_string(first) + " 0 R /Last " + std::to_string(last) +
                        " 0 R /Count -" + std::to_string(node.children.size());
            objects[size_t(numbers.back() - 1)] = item;
        }
        for (size_t i = 0; i < numbers.size(); ++i) {
            std::string &item = objects[size_t(numbers[i] - 1)];
            if (i > 0)
                item += " /Prev " + std::to_string(numbers[i - 1]) + " 0 R";
            if (i + 1 < numbers.size())
                item += " /Next " + std::to_string(numbers[i + 1]) + " 0 R";
            item += " >>";
        }
        return numbers.empty() ? std::pair(0, 0) : std::pair(numbers.front(), numbers.back());
    };
    const auto [first, last] = write(top, root);
    objects[size_t(root - 1)] = first ? "<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                                            std::to_string(last) + " 0 R /Count " +
                                            std::to_string(top.size()) + " >>"
                                      : "<< /Type /Outlines /Count 0 >>";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines " + std::to_string(root) +
                 " 0 R /Names << /Dests << /Names [(partA) [" + PageRef(2) + " /Fit] (partB1) [" +
                 PageRef(9) + " /XYZ 0 100 0] (second) [" + PageRef(5) + " /Fit]] >> >> >>";
    return PDFFile(objects);
}

// A PDF of `count` pages and as many entries at the top, "Entry i" going to page i.
std::string FlatOutlinePDF(int count) {
    std::vector<Node> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"(Entry " + std::to_string(i) + ")", "/Dest [" + PageRef(i) + " /Fit]", {}});
    return OutlinePDF(entries, count);
}

// One entry holding the book, its parts and a few entries that lead nowhere in it.
std::vector<Node> Book() {
    return {{"(Book)",
             "/Dest [" + PageRef(0) + " /Fit]",
             {{"(Part A)",
               "/Dest (partA)",
               {{"(A.1)", "/A << /S /GoTo /D [" + PageRef(3) + " /XYZ 0 200 0] >>", {}},
                {"(A.2)", "/Dest /second", {}}}},
              // "Part B · Ω" in UTF-16BE.
              {"<FEFF005000610072007400200042002000B7002003A9>",
               "/Dest [" + PageRef(8) + " /Fit]",
               {{"(B.1)", "/A << /S /GoTo /D (partB1) >>", {}}}},
              {"(Last)", "/Dest [" + PageRef(11) + " /Fit]", {}},
              {"(Web)", "/A << /S /URI /URI (https://example.org/) >>", {}},
              {"(No target)", "", {}}}}};
}

// The items of the pane by title, depth first.
QTreeWidgetItem *Item(OutlinePane &pane, const QString &title) {
    const QList<QTreeWidgetItem *> found = pane.findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

bool WaitComplete(OutlinePane &pane) {
    return WaitFor([&pane] { return pane.isComplete(); });
}

} // namespace

class OutlinePaneTest : public AppTestCase {
    Q_OBJECT

private:
    std::filesystem::path WriteBook() {
        const std::filesystem::path pdf = m_Folder / "Book.pdf";
        WriteFileBytes(pdf, OutlinePDF(Book()));
        return pdf;
    }
    static QString Q(const std::filesystem::path &path) { return QString::fromStdString(path.string()); }

private slots:
    void entriesComeWithTheirTitlesNestingAndThePagesOfEveryKindOfDestination() {
        OutlinePane pane;
        pane.setDocument(Q(WriteBook()));
        QVERIFY(WaitComplete(pane));
        QCOMPARE(pane.topLevelItemCount(), 1);
        QTreeWidgetItem *book = pane.topLevelItem(0);
        // The one entry at the top is shown expanded one level.
        QVERIFY(book->isExpanded());
        QCOMPARE(book->childCount(), 5);
        QVERIFY(!book->child(0)->isExpanded());
        const struct {
            const char *title;
            int page;
        } expected[] = {{"Book", 0}, {"Part A", 2}, {"A.1", 3},  {"A.2", 5},       {"Part B · Ω", 8},
                        {"B.1", 9},  {"Last", 11},  {"Web", -1}, {"No target", -1}};
        for (const auto &entry : expected) {
            QTreeWidgetItem *item = Item(pane, QString::fromUtf8(entry.title));
            QVERIFY2(item, entry.title);
            QCOMPARE(pane.PageOfItem(item), entry.page);
        }
        QCOMPARE(Item(pane, "A.2")->parent()->text(0), QStringLiteral("Part A"));
        QCOMPARE(Item(pane, "B.1")->parent()->text(0), QString::fromUtf8("Part B · Ω"));
    }

    // Each entry keeps the point its destination sets, in fractions of the 200-point page from its top left;
    // what a destination leaves unchanged (null, or a kind that sets no point) stays unset.
    void entriesKeepThePointOfTheirDestination() {
        const std::filesystem::path pdf = m_Folder / "Points.pdf";
        const auto dest = [](int page, const std::string &rest) {
            return "/Dest [" + PageRef(page) + " " + rest + "]";
        };
        WriteFileBytes(pdf, OutlinePDF({{"(XYZ)", dest(1, "/XYZ 50 60 null"), {}},
                                        {"(XYZ top only)", dest(2, "/XYZ null 150 0"), {}},
                                        {"(FitH)", dest(3, "/FitH 40"), {}},
                                        {"(FitV)", dest(4, "/FitV 30"), {}},
                                        {"(FitR)", dest(5, "/FitR 20 20 100 180"), {}},
                                        {"(Fit)", dest(6, "/Fit"), {}},
                                        {"(Named)", "/Dest (partB1)", {}},
                                        {"(Off the page)", dest(7, "/XYZ 900 -50 0"), {}}}));
        OutlinePane pane;
        pane.resize(300, 400);
        pane.show();
        QSignalSpy moves(&pane, &OutlinePane::goToPlace);
        pane.setDocument(Q(pdf));
        QVERIFY(WaitComplete(pane));
        const struct {
            const char *title;
            PagePlace place;
        } expected[] = {{"XYZ", {1, 0.25, 0.7}},          {"XYZ top only", {2, std::nullopt, 0.25}},
                        {"FitH", {3, std::nullopt, 0.8}}, {"FitV", {4, 0.15, std::nullopt}},
                        {"FitR", {5, 0.1, 0.1}},          {"Fit", {6, std::nullopt, std::nullopt}},
                        {"Named", {9, 0.0, 0.5}},         {"Off the page", {7, 1.0, 1.0}}};
        for (const auto &entry : expected) {
            QTreeWidgetItem *item = Item(pane, QString::fromLatin1(entry.title));
            QVERIFY2(item, entry.title);
            const PagePlace place = pane.PlaceOfItem(item);
            QCOMPARE(place.page, entry.place.page);
            QCOMPARE(place.left.has_value(), entry.place.left.has_value());
            QCOMPARE(place.top.has_value(), entry.place.top.has_value());
            if (place.left)
                QVERIFY2(std::abs(*place.left - *entry.place.left) < 1e-6, entry.title);
            if (place.top)
                QVERIFY2(std::abs(*place.top - *entry.place.top) < 1e-6, entry.title);
            // A click hands the place on.
            pane.clearSelection();
            QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, pane.visualItemRect(item).center());
            QCOMPARE(moves.count(), 1);
            QCOMPARE(moves.takeFirst().value(0).value<PagePlace>(), place);
        }
    }

    // At 359 %, an entry whose destination lies two thirds down page 2 brings that line to the top of the
    // view, as the page's pixels show; going back returns to page 1.
    void anEntryClickedAtHighZoomBringsItsLineToTheTopOfTheView() {
        if (!m_Application)
            StartApplication();
        const std::filesystem::path xps = m_Folder / "Line.xps";
        {
            XPSDocumentParts document;
            XPSFixedDocumentParts &fixed = document.documents.emplace_back();
            const std::string pages[] = {
                "<Path Name=\"start\" Data=\"M 100,100 h 600 v 40 h -600 Z\" Fill=\"#FF3366CC\"/>",
                "<Path Name=\"line\" Data=\"M 94,700 h 600 v 40 h -600 Z\" Fill=\"#FFCC0000\"/>",
                "<Path Data=\"M 100,100 h 600 v 40 h -600 Z\" Fill=\"#FF3366CC\"/>"};
            for (size_t i = 0; i < std::size(pages); ++i)
                fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, pages[i]),
                                         i == 0   ? std::vector<std::string>{"start"}
                                         : i == 1 ? std::vector<std::string>{"line"}
                                                  : std::vector<std::string>{});
            fixed.documentStructure = DocumentStructureMarkup(
                "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDocument.fdoc#start\" "
                "Description=\"Start\"/>"
                "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDocument.fdoc#line\" "
                "Description=\"The red line\"/>");
            XPSPackageBuilder::Package(document).WriteTo(xps.string());
        }
        DocumentWindow *window = OpenShown(xps);
        QVERIFY(window);
        window->resize(900, 700);
        window->viewer()->ShowOutlineTab();
        window->viewer()->ZoomScaleAction(359);
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        QVERIFY(WaitComplete(*outline));
        QTreeWidgetItem *entry = outline->topLevelItem(1);
        QVERIFY(entry);
        QCOMPARE(outline->currentItem(), outline->topLevelItem(0));
        // The element's top left: 94 and 700 of the page's 816 by 1056 units.
        const PagePlace place = outline->PlaceOfItem(entry);
        QCOMPARE(place.page, 1);
        QVERIFY(place.left && std::abs(*place.left - 94.0 / 816) < 0.002);
        QVERIFY(place.top && std::abs(*place.top - 700.0 / 1056) < 0.002);

        PageView *view = window->pageView();
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualItemRect(entry).center());
        QCOMPARE(view->currentPage(), 1);
        const QRect page = view->pageRect(1);
        QVERIFY2(std::abs(page.top() + *place.top * page.height()) <= 2,
                 qPrintable(QString::number(page.top())));
        // The red line fills the top of the view once the page is drawn.
        const auto red = [](QColor c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; };
        QVERIFY(WaitFor([&] {
            const QImage shown = view->viewport()->grab().toImage();
            return CountPixels(shown, QRect(0, 0, shown.width(), 40), red) > shown.width() * 10;
        }));
        window->viewer()->doGoBack();
        QCOMPARE(view->currentPage(), 0);
        QVERIFY(CloseWindows());
    }

    void theEntryOfThePageIsSelectedAmongTheRowsShownWithoutMovingTheView() {
        OutlinePane pane;
        QSignalSpy moves(&pane, &OutlinePane::goToPlace);
        pane.setDocument(Q(WriteBook()));
        QVERIFY(WaitComplete(pane));
        const auto selectedTitle = [&pane] {
            return pane.currentItem() ? pane.currentItem()->text(0) : QString();
        };
        // Part A and Part B collapsed: their children are not rows.
        const struct {
            int page;
            const char *entry;
        } collapsed[] = {{0, "Book"},   {1, "Book"},       {2, "Part A"},      {4, "Part A"},
                         {5, "Part A"}, {8, "Part B · Ω"}, {10, "Part B · Ω"}, {11, "Last"}};
        for (const auto &row : collapsed) {
            pane.updateOutlineSelection(row.page);
            QCOMPARE(selectedTitle(), QString::fromUtf8(row.entry));
        }
        // Expanding Part A makes its children rows and selects again; collapsing it selects the row that
        // stands for the page again.
        pane.updateOutlineSelection(4);
        Item(pane, "Part A")->setExpanded(true);
        QCOMPARE(selectedTitle(), QStringLiteral("A.1"));
        Item(pane, "Part A")->setExpanded(false);
        QCOMPARE(selectedTitle(), QStringLiteral("Part A"));
        Item(pane, "Part A")->setExpanded(true);
        pane.updateOutlineSelection(5);
        QCOMPARE(selectedTitle(), QStringLiteral("A.2"));
        QCOMPARE(moves.count(), 0);
    }

    void aClickGoesToTheEntrysPageAndAnEntryWithoutOneGoesNowhere() {
        OutlinePane pane;
        pane.resize(300, 400);
        pane.show();
        QSignalSpy moves(&pane, &OutlinePane::goToPlace);
        pane.setDocument(Q(WriteBook()));
        QVERIFY(WaitComplete(pane));
        Item(pane, "Part B · Ω")->setExpanded(true);
        auto click = [&pane](const char *title) {
            const QRect row = pane.visualItemRect(Item(pane, QString::fromUtf8(title)));
            QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, row.center());
        };
        click("B.1");
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.takeFirst().value(0).value<PagePlace>().page, 9);
        click("Last");
        QCOMPARE(moves.takeFirst().value(0).value<PagePlace>().page, 11);
        click("Web");
        click("No target");
        QCOMPARE(moves.count(), 0);
        QCOMPARE(pane.currentItem()->text(0), QStringLiteral("No target"));
    }

    void aPDFWithoutOutlineLockedOrUnreadableGivesNoEntries() {
        const std::filesystem::path bare = m_Folder / "Bare.pdf";
        WriteFileBytes(bare, OutlinePDF({}));
        const std::filesystem::path locked = m_Folder / "Locked.pdf";
        Tool("qpdf --encrypt user owner 256 -- '" + WriteBook().string() + "'", locked);
        QVERIFY(std::filesystem::exists(locked));
        const std::filesystem::path garbage = m_Folder / "Garbage.pdf";
        WriteFileBytes(garbage, std::string_view("%PDF-1.7 nothing else"));
        for (const std::filesystem::path &pdf : {bare, locked, garbage, m_Folder / "Missing.pdf"}) {
            OutlinePane pane;
            // What was shown before goes.
            pane.setDocument(Q(WriteBook()));
            QVERIFY(WaitComplete(pane));
            QSignalSpy complete(&pane, &OutlinePane::outlineComplete);
            pane.setDocument(Q(pdf));
            QVERIFY(complete.wait(30000));
            QCOMPARE(pane.topLevelItemCount(), 0);
        }
    }

    // The entries of a document replaced before its outline was read never reach the pane.
    void aNewDocumentReplacesTheOutlineBeingRead() {
        const std::filesystem::path large = m_Folder / "Large.pdf";
        WriteFileBytes(large, FlatOutlinePDF(2000));
        OutlinePane pane;
        pane.setDocument(Q(large));
        QVERIFY(WaitFor([&pane] { return pane.topLevelItemCount() > 0; }));
        pane.setDocument(Q(WriteBook()));
        QVERIFY(WaitComplete(pane));
        QTest::qWait(100);
        QCOMPARE(pane.topLevelItemCount(), 1);
        QCOMPARE(pane.PageOfItem(Item(pane, "Last")), 11);
    }

    // A click on the last entry of a long outline, as soon as the entries are listed, goes to its page.
    void anEntryClickedAsSoonAsItIsListedGoesToItsPage() {
        constexpr int kEntries = 3000;
        const std::filesystem::path large = m_Folder / "Long.pdf";
        WriteFileBytes(large, FlatOutlinePDF(kEntries));
        OutlinePane pane;
        QSignalSpy moves(&pane, &OutlinePane::goToPlace);
        pane.setDocument(Q(large));
        QVERIFY(WaitFor([&pane] { return pane.topLevelItemCount() > 0; }));
        pane.setCurrentItem(pane.topLevelItem(kEntries - 1));
        QVERIFY(moves.count() == 1 || moves.wait(30000));
        QCOMPARE(moves.count(), 1);
        QCOMPARE(moves.front().value(0).value<PagePlace>().page, kEntries - 1);
    }

    void theReaderFindsTheEntryAskedForFirstAndHandsItOverAtOnce() {
        const std::filesystem::path large = m_Folder / "Asked.pdf";
        WriteFileBytes(large, FlatOutlinePDF(600));
        std::mutex lock;
        std::condition_variable changed;
        bool listed = false;
        bool asked = false;
        std::vector<OutlineReader::Pages> batches;
        OutlineReader::Sink sink;
        sink.entriesRead = [&](std::vector<OutlineReader::Entry> entries) {
            std::unique_lock<std::mutex> guard(lock);
            listed = entries.size() == 600 && entries[599].title == QStringLiteral("Entry 599") &&
                     entries[599].parent == -1;
            changed.notify_all();
            // The reader waits here until the test has asked for an entry.
            changed.wait(guard, [&] { return asked; });
        };
        sink.pagesFound = [&](OutlineReader::Pages pages) {
            std::lock_guard<std::mutex> guard(lock);
            batches.push_back(std::move(pages));
            changed.notify_all();
        };
        OutlineReader reader(Q(large), sink);
        // The reader never stays waiting, whatever fails here.
        const auto release = qScopeGuard([&] {
            std::lock_guard<std::mutex> guard(lock);
            asked = true;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            QVERIFY(changed.wait_for(guard, std::chrono::seconds(30), [&] { return listed; }));
        }
        reader.Prefer(599);
        {
            std::unique_lock<std::mutex> guard(lock);
            asked = true;
            changed.notify_all();
            QVERIFY(changed.wait_for(guard, std::chrono::seconds(30), [&] {
                size_t found = 0;
                for (const OutlineReader::Pages &batch : batches)
                    found += batch.size();
                return found == 600;
            }));
        }
        QCOMPARE(batches.front(), (OutlineReader::Pages{{599, PagePlace{599, {}, {}}}}));
        // Every entry once, each with its page.
        std::vector<int> pages(600, -2);
        for (const OutlineReader::Pages &batch : batches)
            for (const auto &[entry, place] : batch) {
                QCOMPARE(pages[size_t(entry)], -2);
                pages[size_t(entry)] = place.page;
            }
        for (int i = 0; i < 600; ++i)
            QCOMPARE(pages[size_t(i)], i);
    }

    // The window shows its first page without waiting for the outline, which follows.
    void theWindowListsItsOutlineAfterItsPagesAreUp() {
        MakeSample("Sample.xps", 5);
        StartApplication();
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        QVERIFY(WaitComplete(*outline));
        QCOMPARE(outline->topLevelItemCount(), 5);
        QCOMPARE(outline->currentItem(), outline->topLevelItem(0));
        window->DisplayConvertedXPSFile(window->document().PDFFilePath());
        QCOMPARE(outline->topLevelItemCount(), 0);
        // A page shown before the entries come selects its entry once they have.
        window->pageView()->goToPage(3);
        QVERIFY(WaitComplete(*outline));
        QCOMPARE(outline->topLevelItemCount(), 5);
        QCOMPARE(outline->PageOfItem(outline->topLevelItem(3)), 3);
        QCOMPARE(outline->currentItem(), outline->topLevelItem(3));
        QCOMPARE(window->pageView()->currentPage(), 3);
        QVERIFY(CloseWindows());
    }
};

QTEST_MAIN(OutlinePaneTest)
#include "OutlinePaneTest.moc"
