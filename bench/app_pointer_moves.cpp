// Times pointer moves over the viewer's page view: the main-thread time of each move without a button, as the
// pointer sweeps down and up over the pages in view (crossing from page to page) at a few places of each
// document, and prints the worst, the median and the longest other turn of the event loop meanwhile (the
// paints and what the page data coming in costs). Takes already converted PDFs, and writes link-heavy ones
// itself: PAGES pages holding LINKS link annotations in all, on the first page (an index of the document)
// or spread evenly over the pages; and path-heavy ones, each page a million small squares.
//
// app_pointer_moves [--links PAGES LINKS first|spread]... [--paths PAGES]... [PDF...]
//     (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "EventLoopWait.h"
#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HostileFiles.h"
#include "ProgramUsage.h"
#include "ScratchFolder.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Letter pages, each with a line of text; the link areas lie in a grid below it, each going to a page of
// the document in turn.
std::string LinkDocument(int pages, int links, bool onFirstPage) {
    std::vector<std::string> objects = PageTreePDFObjects(pages, 4);
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int firstLink = 4 + 2 * pages;
    std::vector<std::string> annotations(static_cast<size_t>(pages));
    std::vector<int> linksOnPage(size_t(pages), 0);
    for (int link = 0; link < links; ++link) {
        const int page = onFirstPage ? 0 : link % pages;
        annotations[size_t(page)] += std::to_string(firstLink + link) + " 0 R ";
        ++linksOnPage[size_t(page)];
    }
    for (int page = 0; page < pages; ++page) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            ">> >> /Contents " +
            std::to_string(5 + 2 * page) + " 0 R" +
            (annotations[size_t(page)].empty() ? std::string()
                                               : " /Annots [" + annotations[size_t(page)] + "]") +
            " >>");
        objects.push_back(PDFStreamText("", "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(page + 1) +
                                                ", a line of text to point at) Tj ET"));
    }
    // Link areas in a grid over the page below the text, as many columns as rows.
    std::vector<int> placed(size_t(pages), 0);
    for (int link = 0; link < links; ++link) {
        const int page = onFirstPage ? 0 : link % pages;
        const int count = linksOnPage[size_t(page)];
        int columns = 1;
        while (columns * columns < count)
            ++columns;
        const int index = placed[size_t(page)]++;
        const double cell = 540.0 / columns;
        const double x = 36 + (index % columns) * cell, y = 660 - (index / columns + 1) * cell;
        const int target = (link * 7 + 1) % pages;
        objects.push_back("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + std::to_string(x) + ' ' +
                          std::to_string(y) + ' ' + std::to_string(x + cell * 0.8) + ' ' +
                          std::to_string(y + cell * 0.8) + "] /Dest [" + std::to_string(4 + 2 * target) +
                          " 0 R /XYZ 0 792 0] >>");
    }
    return PDFFile(objects);
}

// Letter pages each drawing a million small squares (a form of 10,000 drawn 100 times) under a line of
// text: about a second to render or to read the text of, each.
std::string PathDocument(int pages) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(5 + 2 * page) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string squares;
    for (int i = 0; i < 10000; ++i)
        squares += std::to_string(36 + i * 7 % 530) + ' ' + std::to_string(36 + i * 13 % 620) + " 3 3 re f\n";
    objects.push_back(PDFStreamText("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", squares));
    for (int page = 0; page < pages; ++page) {
        std::string content = "0.2 0.4 0.8 rg\n";
        for (int i = 0; i < 100; ++i)
            content += "/F Do\n";
        content += "0 g BT /F1 24 Tf 72 720 Td (Page " + std::to_string(page + 1) + ", drawn of paths) Tj ET";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
            ">> /XObject << /F 4 0 R >> >> /Contents " +
            std::to_string(6 + 2 * page) + " 0 R >>");
        objects.push_back(PDFStreamText("", content));
    }
    return PDFFile(objects);
}

struct Timings {
    std::vector<double> moves;
    double longestTurn = 0;
};

// Lets the event loop run for the time given, keeping its longest turn.
void RunEvents(int milliseconds, Timings &timings) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        timings.longestTurn = std::max(timings.longestTurn, turn.nsecsElapsed() / 1e6);
    }
}

void Move(PageView *view, QPoint at, Timings &timings) {
    QWidget *target = view->viewport();
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(target, &event);
    timings.moves.push_back(timer.nsecsElapsed() / 1e6);
}

bool TimeDocument(const QString &path, const std::string &name) {
    QMainWindow window;
    auto *view = new PageView(&window);
    window.setCentralWidget(view);
    window.resize(900, 1000);
    bool drawn = false;
    QObject::connect(view, &PageView::pageDrawn, [&] { drawn = true; });
    window.show();
    if (!view->setDocument(path)) {
        std::fprintf(stderr, "app_pointer_moves: cannot open %s\n", qPrintable(path));
        return false;
    }
    if (!WaitUntil([&] { return drawn; }, 120000))
        return false;
    const int pages = view->pageCount();
    // The first pages, one in the middle and the last but one: the sweeps cross into the page below.
    std::set<int> places = {0, 1, 2, pages / 2, pages - 2};
    Timings timings;
    QElapsedTimer clock;
    clock.start();
    for (int page : places) {
        if (page < 0 || page >= pages)
            continue;
        view->goToPage(page);
        RunEvents(50, timings);
        const int x = view->viewport()->width() / 2;
        const int height = view->viewport()->height();
        for (int y = 4; y < height - 4; y += 8) {
            Move(view, QPoint(x + (y / 8 % 5) * 7, y), timings);
            RunEvents(2, timings);
        }
        for (int y = height - 4; y >= 4; y -= 8) {
            Move(view, QPoint(x - (y / 8 % 5) * 7, y), timings);
            RunEvents(2, timings);
        }
    }
    std::vector<double> sorted = timings.moves;
    std::sort(sorted.begin(), sorted.end());
    // A move longer than a frame at 60 Hz is one the window shows late.
    const auto overFrame = std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 16; });
    std::printf("%s pages=%d moves=%zu worst_move_ms=%.1f median_move_ms=%.3f moves_over_16ms=%lld "
                "longest_other_turn_ms=%.1f wall_ms=%lld\n",
                name.c_str(), pages, sorted.size(), sorted.empty() ? 0.0 : sorted.back(),
                sorted.empty() ? 0.0 : sorted[sorted.size() / 2], static_cast<long long>(overFrame),
                timings.longestTurn, static_cast<long long>(clock.elapsed()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Read before the toolkit starts, which needs a display.
    const ProgramUsage usage(
        argc, argv, "app_pointer_moves [--links PAGES LINKS first|spread]... [--paths PAGES]... [PDF...]");
    if (usage.HelpAsked())
        return usage.Help();
    // A document to write (pages, links, on the first page; links -1 for squares) or to open (a path).
    struct Request {
        int pages = 0;
        int links = -1;
        bool first = false;
        const char *path = nullptr;
    };
    std::vector<Request> requests;
    for (int i = 1; i < argc; ++i) {
        Request request;
        if (std::strcmp(argv[i], "--links") == 0) {
            if (i + 3 >= argc || !ParseNumber(argv[i + 1], request.pages) ||
                !ParseNumber(argv[i + 2], request.links) || request.pages < 1 || request.links < 0 ||
                (std::strcmp(argv[i + 3], "first") != 0 && std::strcmp(argv[i + 3], "spread") != 0))
                return usage.Wrong();
            request.first = std::strcmp(argv[i + 3], "first") == 0;
            i += 3;
        } else if (std::strcmp(argv[i], "--paths") == 0) {
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], request.pages) || request.pages < 1)
                return usage.Wrong();
            ++i;
        } else if (std::string_view(argv[i]).starts_with("--")) {
            return usage.Wrong();
        } else {
            request.path = argv[i];
        }
        requests.push_back(request);
    }
    if (requests.empty())
        return usage.Wrong();

    SetProgramMallocThresholds();
    QApplication application(argc, argv);
    ScratchFolder folder;
    struct Document {
        QString path;
        std::string name;
    };
    std::vector<Document> documents;
    for (const Request &request : requests) {
        if (request.path) {
            documents.push_back(
                {QString::fromLocal8Bit(request.path), std::filesystem::path(request.path).filename()});
            continue;
        }
        const std::string name = request.links >= 0 ? "links-" + std::to_string(request.pages) + "p-" +
                                                          std::to_string(request.links) + '-' +
                                                          (request.first ? "first" : "spread")
                                                    : "paths-" + std::to_string(request.pages) + 'p';
        const std::string path = folder.File(name + ".pdf");
        std::ofstream(path, std::ios::binary)
            << (request.links >= 0 ? LinkDocument(request.pages, request.links, request.first)
                                   : PathDocument(request.pages));
        documents.push_back({QString::fromStdString(path), name});
    }
    for (const Document &document : documents)
        if (!TimeDocument(document.path, document.name))
            return 1;
    return 0;
}
