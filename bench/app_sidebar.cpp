// Opens an XPS file in a document window and measures how responsive the window stays while the sidebar
// works in the background: scrolling the thumbnails from the first page to the last, and searching the
// whole text. The longest gap between two ticks of a 1 ms timer on the main thread is the longest time the
// window could not answer.
//
// app_sidebar XPS [QUERY]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run; make_sample_document OUT 500
// makes a 500-page document)

#include "EventLoopWait.h"
#include "FVProgramEntry.h"
#include "ProgramUsage.h"
#include "application/Application.h"
#include "controls/FVImageBrowserView.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"
#include "viewer/ThumbnailModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The longest gap between ticks of a fast timer while it runs.
class StallMeter {
public:
    StallMeter() {
        m_Timer.setInterval(1);
        QObject::connect(&m_Timer, &QTimer::timeout,
                         [this] { m_Longest = std::max(m_Longest, m_Clock.restart()); });
    }
    void Start() {
        m_Longest = 0;
        m_Clock.start();
        m_Timer.start();
    }
    qint64 Stop() {
        m_Timer.stop();
        return m_Longest;
    }

private:
    QTimer m_Timer;
    QElapsedTimer m_Clock;
    qint64 m_Longest = 0;
};

void Pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv) {
    // Answered before the toolkit starts, which needs a display.
    const ProgramUsage usage(argc, argv, "app_sidebar XPS [QUERY]");
    const auto operands = usage.Operands(1, 2);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    SetProgramMallocThresholds();
    QApplication qtApplication(argc, argv);
    const QString query =
        operands->size() == 2 ? QString::fromLocal8Bit((*operands)[1]) : QStringLiteral("page");
    Application application;
    QElapsedTimer clock;
    clock.start();
    DocumentWindow *window = application.OpenFile(operands->front());
    if (!window || !WaitUntil([window] { return window->pageView()->pagesPainted() > 0; }, 300000)) {
        std::fputs("app_sidebar: the document did not open\n", stderr);
        return 1;
    }
    const qint64 opened = clock.elapsed();
    DocumentViewer *viewer = window->viewer();
    DocumentSidebar *sidebar = viewer->sidebar();
    StallMeter meter;

    // Thumbnails: scroll from the top to the bottom in steps a frame apart.
    viewer->ShowThumbnailTab();
    QListView *thumbnails = sidebar->thumbnailView();
    clock.restart();
    meter.Start();
    if (!WaitUntil([&] { return sidebar->thumbnailModel()->renderedCount() > 0; }, 300000))
        return 1;
    const qint64 firstThumbnail = clock.elapsed();
    QScrollBar *bar = thumbnails->verticalScrollBar();
    clock.restart();
    const int steps = 200;
    for (int step = 1; step <= steps; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / steps));
        Pump(16);
    }
    const qint64 scrolled = clock.elapsed();
    const int lastRow = thumbnails->model()->rowCount() - 1;
    const bool lastShown = WaitUntil(
        [&] { return !thumbnails->model()->index(lastRow, 0).data(Qt::DecorationRole).isNull(); }, 300000);
    const qint64 lastThumbnail = clock.elapsed();
    const qint64 scrollStall = meter.Stop();

    // Search: the whole text, then a second search that cancels the first halfway.
    viewer->ShowSearchTab();
    SearchPane *search = sidebar->searchPane();
    clock.restart();
    meter.Start();
    search->searchField()->setText(query);
    search->doSearch();
    if (!WaitUntil([&] { return search->resultsTable()->rowCount() > 0 || !search->isFinding(); }, 300000))
        return 1;
    const qint64 firstRow = clock.elapsed();
    if (!WaitUntil([&] { return !search->isFinding(); }, 300000))
        return 1;
    const qint64 searched = clock.elapsed();
    const qint64 searchStall = meter.Stop();
    const int rows = search->resultsTable()->rowCount();

    std::printf("pages=%d open_ms=%lld first_thumbnail_ms=%lld scroll_ms=%lld last_thumbnail_ms=%lld%s "
                "scroll_longest_stall_ms=%lld search_first_row_ms=%lld search_ms=%lld search_rows=%d "
                "search_longest_stall_ms=%lld\n",
                window->pageView()->pageCount(), static_cast<long long>(opened),
                static_cast<long long>(firstThumbnail), static_cast<long long>(scrolled),
                static_cast<long long>(lastThumbnail), lastShown ? "" : "(not shown)",
                static_cast<long long>(scrollStall), static_cast<long long>(firstRow),
                static_cast<long long>(searched), rows, static_cast<long long>(searchStall));
    window->close();
    return 0;
}
