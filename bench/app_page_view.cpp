// Opens an already converted PDF in the viewer's page view and prints the time from showing the window to
// the first page painted, then pages through every page and prints the process's memory and the number of
// pages the renderer refused (each shows that it cannot be shown, and counts as painted here).
//
// app_page_view PDF   (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "EventLoopWait.h"
#include "FVProgramEntry.h"
#include "ProgramUsage.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    // Answered before the toolkit starts, which needs a display.
    const ProgramUsage usage(argc, argv, "app_page_view PDF");
    const auto operands = usage.Operands(1, 1);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    SetProgramMallocThresholds();
    QApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    QMainWindow window;
    auto *view = new PageView(&window);
    window.setCentralWidget(view);
    window.resize(900, 1000);
    int lastDrawn = -1;
    int failedPages = 0;
    QObject::connect(view, &PageView::pageDrawn, [&](int page) { lastDrawn = page; });
    QObject::connect(view, &PageView::pageRenderFailed, [&](int page) {
        lastDrawn = page;
        ++failedPages;
    });
    window.show();
    if (!view->setDocument(QString::fromLocal8Bit(operands->front()))) {
        std::fputs("app_page_view: cannot open the PDF\n", stderr);
        return 1;
    }
    if (!WaitUntil([&] { return lastDrawn >= 0; }, 120000))
        return 1;
    const qint64 firstPage = clock.elapsed();
    long peakResident = ResidentKilobytes();
    clock.restart();
    for (int page = 1; page < view->pageCount(); ++page) {
        lastDrawn = -1;
        view->goToPage(page);
        if (!WaitUntil([&] { return lastDrawn == page; }, 120000))
            return 1;
        peakResident = std::max(peakResident, ResidentKilobytes());
    }
    rusage resources{};
    getrusage(RUSAGE_SELF, &resources);
    std::printf("pages=%d first_page_ms=%lld paging_ms=%lld rss_kb_end=%ld rss_kb_max_while_paging=%ld "
                "peak_rss_kb=%ld failed_pages=%d\n",
                view->pageCount(), static_cast<long long>(firstPage), static_cast<long long>(clock.elapsed()),
                ResidentKilobytes(), peakResident, resources.ru_maxrss, failedPages);
    return 0;
}
