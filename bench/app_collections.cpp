// Collections with many items, and opening a file with and without its cached PDF. Prints the time from
// making the Collections window to its first paint, how long the event loop was held at most while the
// list scrolls from top to bottom (previews are made in the background meanwhile), and the time from
// opening an XPS file to its first page painted, converting and from the cache.
//
// app_collections XPS [ITEMS]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run; ITEMS defaults to 2000)
// Works in a private data folder of its own under $TMPDIR.

#include "EventLoopWait.h"
#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "application/Application.h"
#include "library/CollectionsModel.h"
#include "library/CollectionsStore.h"
#include "library/ImageBrowserController.h"
#include "library/ImageBrowserView.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(object, event);
    }
};

// Milliseconds from opening the file to its first page painted.
qint64 OpenToFirstPage(Application &application, const std::filesystem::path &xps, bool &converted) {
    QElapsedTimer clock;
    clock.start();
    DocumentWindow *window = application.OpenFile(xps);
    if (!window)
        return -1;
    converted = window->document().IsConverting();
    if (!WaitUntil([window] { return window->pageView()->pagesPainted() > 0; }, 300000))
        return -1;
    const qint64 elapsed = clock.elapsed();
    window->close();
    WaitUntil([&] { return application.windows().empty(); }, 300000);
    return elapsed;
}

} // namespace

int main(int argc, char **argv) {
    // Answered before the toolkit starts, which needs a display.
    const ProgramUsage usage(argc, argv, "app_collections XPS [ITEMS]");
    const auto operands = usage.Operands(1, 2);
    int itemCount = 2000;
    if (usage.HelpAsked() || !operands ||
        (operands->size() == 2 && (!ParseNumber((*operands)[1], itemCount) || itemCount < 1)))
        return usage.Refuse();
    SetProgramMallocThresholds();
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit().constData(), 1);
    QApplication qtApplication(argc, argv);
    const std::filesystem::path library = std::filesystem::path(home.path().toStdString()) / "library";
    std::filesystem::create_directories(library);
    const std::filesystem::path xps = library / "Document.xps";
    std::error_code copyError;
    std::filesystem::copy_file(operands->front(), xps, copyError);
    if (copyError) {
        std::fprintf(stderr, "app_collections: cannot read %s: %s\n", operands->front(),
                     copyError.message().c_str());
        return 1;
    }

    Application application;
    bool converted = false;
    const qint64 withoutCache = OpenToFirstPage(application, xps, converted);
    const bool firstConverted = converted;
    const qint64 withCache = OpenToFirstPage(application, xps, converted);
    const bool secondConverted = converted;
    const std::filesystem::path pdf = application.CheckAndGetPDFURLFromCollections(xps).path;
    if (withoutCache < 0 || withCache < 0 || pdf.empty())
        return 1;

    // Many items, each with a PDF of its own (hard links of the one converted).
    std::vector<CollectionItem> items;
    for (int index = 0; index < itemCount; ++index) {
        const std::string name = "Item " + std::to_string(index);
        const std::filesystem::path file = library / (name + ".xps");
        const std::filesystem::path itemPDF = pdf.parent_path() / ("XPStoPDF" + name + ".pdf");
        std::filesystem::create_hard_link(xps, file);
        std::filesystem::create_hard_link(pdf, itemPDF);
        CollectionItem item;
        item.xpsPath = file;
        item.pdfPath = itemPDF;
        item.pageCount = 4;
        item.date = QDateTime::currentDateTimeUtc().addSecs(-index);
        items.push_back(item);
    }
    WriteCollections(items);

    QElapsedTimer clock;
    clock.start();
    ImageBrowserController collections;
    PaintCounter counter;
    collections.imageBrowser()->viewport()->installEventFilter(&counter);
    collections.resize(1200, 800);
    collections.show();
    if (!WaitUntil([&] { return counter.paints > 0; }, 300000))
        return 1;
    const qint64 firstPaint = clock.elapsed();
    const int loaded = collections.model()->rowCount();

    // Scroll a viewport height at a time; a timer measures how long the event loop is held.
    QScrollBar *bar = collections.imageBrowser()->verticalScrollBar();
    qint64 longestGap = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, gap.restart()); });
    ticker.start(5);
    clock.restart();
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        const int paints = counter.paints;
        bar->setValue(bar->value() + bar->pageStep());
        if (!WaitUntil([&] { return counter.paints > paints; }, 300000))
            return 1;
        ++steps;
    }
    const qint64 scrolling = clock.elapsed();
    const int previewsWhileScrolling = collections.model()->previewsMade();
    std::printf("items=%d first_paint_ms=%lld scroll_steps=%d scroll_ms=%lld longest_event_loop_gap_ms=%lld "
                "previews_made_while_scrolling=%d open_to_first_page_ms_converting=%lld (converted=%d) "
                "open_to_first_page_ms_cached=%lld (converted=%d)\n",
                loaded, static_cast<long long>(firstPaint), steps, static_cast<long long>(scrolling),
                static_cast<long long>(longestGap), previewsWhileScrolling,
                static_cast<long long>(withoutCache), firstConverted ? 1 : 0,
                static_cast<long long>(withCache), secondConverted ? 1 : 0);
    return 0;
}
