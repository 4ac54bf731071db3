// Opens a document of many small pages, each the target of one outline entry, in the viewer with an empty
// data folder, and measures the main thread from the engine's end on, in one of these cases:
//   open           the time to the first page painted, and until the outline listed every entry with its
//                  page, and the longest the main thread went without serving its events meanwhile;
//   click          a click on the first page's link to the last page as soon as the first page is painted:
//                  the time the press and release took, the longest stall until the view reached the last
//                  page, and the time until then;
//   close-early    the window closed as soon as the first page is painted, while the outline is still read;
//   close-listed   the window closed once the outline lists its entries, while their pages are still found;
//   replace-early, replace-listed   the same moments, the outline given another PDF instead (one page);
//   wait-early, wait-listed   the same moments, nothing done: what the opening itself does meanwhile;
//   close-complete the window closed once the outline is complete: what closing costs without a reader;
// for these seven: the time the call took and the longest stall in the two seconds after it;
//   find-next      Find Next for a word no page holds, with no search run before, as soon as the first page
//                  is painted: the time the call took, the time until it was answered (every page searched)
//                  and the longest stall meanwhile.
// Without --case every case runs in turn, each in a process of its own. The document is made in code.
//
// The engine's entry is wrapped at link time (see CMakeLists.txt) to see when it ends inside the viewer.
//
// app_big_outline [--pages N] [--case CASE]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "HostileFiles.h"
#include "ProgramUsage.h"
#include "ScratchFolder.h"
#include "ViewerDataHome.h"
#include "WrappedConvertEntry.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "application/Application.h"
#include "library/ImageBrowserController.h"
#include "pdf/XCairoPDFFile.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/OutlinePane.h"
#include "viewer/PageView.h"
#include "viewer/SearchPane.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long long NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double Milliseconds(long long microseconds) {
    return double(microseconds) / 1000.0;
}

std::atomic<long long> g_EngineStart{0};
std::atomic<long long> g_EngineEnd{0};

const char *const kCases[] = {"open",           "click",         "close-early",    "close-listed",
                              "close-complete", "replace-early", "replace-listed", "wait-early",
                              "wait-listed",    "find-next"};

// One page per entry: a square, and the page's canvas named as its outline entry's target. The first page's
// square is a link to the last page.
void WriteDocument(const std::filesystem::path &path, int pages) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = "200";
    fixed.pageHeight = "200";
    std::string entries;
    for (int i = 1; i <= pages; ++i) {
        const std::string name = "p" + std::to_string(i);
        const std::string link =
            i == 1 ? " FixedPage.NavigateUri=\"../FixedDocument.fdoc#p" + std::to_string(pages) + "\"" : "";
        fixed.pages.emplace_back(
            XPSPackageBuilder::FixedPage(XPSFlavor::XPS,
                                         "<Canvas Name=\"" + name +
                                             "\"><Path Data=\"M 20,20 h 160 v 160 h -160 Z\" "
                                             "Fill=\"#FF3366CC\"" +
                                             link + "/></Canvas>",
                                         "200", "200"),
            std::vector<std::string>{name});
        entries += "<OutlineEntry OutlineLevel=\"1\" OutlineTarget=\"../FixedDocument.fdoc#" + name +
                   "\" Description=\"Entry " + std::to_string(i) + "\"/>";
    }
    fixed.documentStructure = DocumentStructureMarkup(entries);
    XPSPackageBuilder::Package(document).WriteTo(path.string());
}

// The outline lists every entry with its page.
bool OutlineComplete(OutlinePane *outline, int pages) {
    return outline->topLevelItemCount() == pages && outline->isComplete() &&
           outline->PageOfItem(outline->topLevelItem(pages - 1)) == pages - 1;
}

void Click(PageView *view, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
}

// Runs every case in a process of its own.
int RunAll(const char *program, int pages) {
    int status = 0;
    for (const char *name : kCases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QString::fromLocal8Bit(program), {QStringLiteral("--pages"), QString::number(pages),
                                                      QStringLiteral("--case"), QString::fromLatin1(name)});
        if (!child.waitForFinished(900000) || child.exitStatus() != QProcess::NormalExit ||
            child.exitCode() != 0) {
            std::fprintf(stderr, "app_big_outline: the case %s failed\n", name);
            status = 1;
        }
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        std::fflush(stdout);
    }
    return status;
}

} // namespace

// The engine's conversion entry as the viewer calls it, timed.
extern "C" bool FOLIVO_WRAPPED_CONVERT_ENTRY(XPStoPDFConversionSettings *settings,
                                             std::vector<XPSOutlineExportEntry> *outline) {
    g_EngineStart.store(NowMicroseconds());
    const bool converted = RealConvertXPSFile(settings, outline);
    g_EngineEnd.store(NowMicroseconds());
    return converted;
}

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv,
                             "app_big_outline [--pages N] [--case open|click|close-early|close-listed|"
                             "close-complete|replace-early|replace-listed|wait-early|wait-listed|find-next]");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    XCairoPDFFile::LeaveStreamsToWriter();
    int pages = 20000;
    std::string which;
    bool wrong = false;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && std::strcmp(argv[i], "--pages") == 0)
            wrong = wrong || !ParseNumber(argv[i + 1], pages);
        else if (i + 1 < argc && std::strcmp(argv[i], "--case") == 0)
            which = argv[i + 1];
        else
            wrong = true;
    }
    if (!which.empty() &&
        std::none_of(std::begin(kCases), std::end(kCases), [&](const char *name) { return which == name; }))
        wrong = true;
    if (wrong || pages < 2)
        return usage.Wrong();
    if (which.empty()) {
        QCoreApplication application(argc, argv);
        return RunAll(argv[0], pages);
    }
    ScratchFolder scratch;
    const std::filesystem::path xps = scratch / "Outline.xps";
    WriteDocument(xps, pages);
    const std::filesystem::path other = scratch / "Other.pdf";
    std::ofstream(other, std::ios::binary)
        << PDFFile({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
    UseViewerDataHome(scratch.Path());

    int qtArgc = 1;
    char name[] = "folivo";
    char *qtArgv[] = {name, nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    // The heartbeat of the main thread: the gaps between its beats are its stalls.
    long long lastTick = 0;
    long long longestStall = 0;
    long long firstPage = 0;
    long long acted = 0;    // when the case's step was taken
    long long actionUs = 0; // how long the step's call took
    long long done = 0;     // when what the step waits for came
    int listedAtAction = -1;
    int result = 1;
    std::string line;
    {
        Application application;
        // Collections keeps the viewer running once the document window has closed.
        application.imageBrowserController()->showWindow();
        QPointer<DocumentWindow> window = application.OpenFile(xps);
        if (!window) {
            std::fputs("app_big_outline: the document did not open\n", stderr);
            return 1;
        }
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        SearchPane *search = window->viewer()->sidebar()->searchPane();
        PageView *view = window->pageView();
        QObject::connect(view, &PageView::pageDrawn, window, [&] {
            if (!firstPage)
                firstPage = NowMicroseconds();
        });
        auto finish = [&](int code) {
            result = code;
            QTimer::singleShot(0, &qtApplication, [] { QCoreApplication::quit(); });
        };
        // The step of the case, taken once its moment has come; true once taken.
        auto act = [&]() -> bool {
            const bool early = which.ends_with("-early") || which == "click" || which == "find-next";
            const bool complete = which.ends_with("-complete");
            if (!firstPage || (!early && outline->topLevelItemCount() < pages) ||
                (complete && !OutlineComplete(outline, pages)))
                return false;
            if (!early && !complete && outline->isComplete()) {
                std::fputs("app_big_outline: the outline was complete before the step\n", stderr);
                finish(1);
                return true;
            }
            listedAtAction = outline->topLevelItemCount();
            const long long start = NowMicroseconds();
            if (which == "click")
                Click(view, QRectF(view->pageRect(0)).center());
            else if (which.starts_with("close"))
                window->close();
            else if (which.starts_with("replace"))
                outline->setDocument(QString::fromStdString(other.string()));
            else if (which == "find-next") {
                search->searchField()->setText(QStringLiteral("Needle"));
                window->findChild<QAction *>(QStringLiteral("performFindPanelAction2"))->trigger();
            }
            acted = NowMicroseconds();
            actionUs = acted - start;
            // The step's own call counts as a stall too.
            longestStall = actionUs;
            lastTick = acted;
            return true;
        };
        QTimer beat;
        beat.setInterval(2);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const long long now = NowMicroseconds();
            const long long engineEnd = g_EngineEnd.load();
            if (which == "open") {
                if (engineEnd && !done) {
                    longestStall = std::max(longestStall, now - std::max(lastTick, engineEnd));
                    if (firstPage && OutlineComplete(outline, pages)) {
                        done = now;
                        finish(0);
                    }
                }
            } else if (!acted) {
                if (engineEnd && act())
                    return;
            } else if (!done) {
                longestStall = std::max(longestStall, now - lastTick);
                const bool over = which == "click"       ? view->currentPage() == pages - 1
                                  : which == "find-next" ? !search->isFinding()
                                                         : now - acted >= 2000000;
                if (over) {
                    done = now;
                    finish(0);
                }
            }
            lastTick = now;
        });
        beat.start();
        QTimer::singleShot(600000, &qtApplication, [] { QCoreApplication::exit(1); });
        if (QApplication::exec() != 0)
            result = 1;
        delete window.data();
    }
    if (result != 0 || !firstPage || !done) {
        std::fprintf(stderr, "app_big_outline: the case %s did not come to its end\n", which.c_str());
        return 1;
    }
    const long long engineEnd = g_EngineEnd.load();
    if (which == "open")
        std::printf("case=open pages=%d entries=%d engine_ms=%.0f engine_end_to_first_page_ms=%.0f "
                    "engine_end_to_outline_ms=%.0f longest_main_thread_stall_ms=%.0f\n",
                    pages, pages, Milliseconds(engineEnd - g_EngineStart.load()),
                    Milliseconds(firstPage - engineEnd), Milliseconds(done - engineEnd),
                    Milliseconds(longestStall));
    else if (which == "click")
        std::printf("case=click pages=%d first_page_to_click_ms=%.0f click_handling_ms=%.1f "
                    "click_to_last_page_ms=%.0f longest_main_thread_stall_ms=%.1f\n",
                    pages, Milliseconds(acted - actionUs - firstPage), Milliseconds(actionUs),
                    Milliseconds(done - acted + actionUs), Milliseconds(longestStall));
    else if (which == "find-next")
        std::printf("case=find-next pages=%d first_page_to_find_ms=%.0f call_ms=%.1f find_to_answer_ms=%.0f "
                    "longest_main_thread_stall_ms=%.1f\n",
                    pages, Milliseconds(acted - actionUs - firstPage), Milliseconds(actionUs),
                    Milliseconds(done - acted + actionUs), Milliseconds(longestStall));
    else
        std::printf("case=%s pages=%d entries_listed_then=%d first_page_to_step_ms=%.0f call_ms=%.1f "
                    "longest_main_thread_stall_ms=%.1f\n",
                    which.c_str(), pages, listedAtAction, Milliseconds(acted - actionUs - firstPage),
                    Milliseconds(actionUs), Milliseconds(longestStall));
    return 0;
}
