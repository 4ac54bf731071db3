// Opens a document of many small pages, each the target of one outline entry, in the viewer with an empty
// data folder and prints what follows the engine's end: the time to the first page painted, the longest
// the main thread went without serving its events from the engine's end until the outline listed every
// entry with its page, and the time until then. The document is made in code.
//
// The engine's entry is wrapped at link time (see CMakeLists.txt) to see when it ends inside the viewer.
//
// app_big_outline [--pages N]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run)

#include "FVProgramEntry.h"
#include "ScratchFolder.h"
#include "ViewerDataHome.h"
#include "WrappedConvertEntry.h"
#include "XPSPackageBuilder.h"
#include "XPSPackageMarkup.h"
#include "application/Application.h"
#include "pdf/XCairoPDFFile.h"
#include "viewer/DocumentSidebar.h"
#include "viewer/DocumentViewer.h"
#include "viewer/DocumentWindow.h"
#include "viewer/OutlinePane.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long long NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::atomic<long long> g_EngineStart{0};
std::atomic<long long> g_EngineEnd{0};

// One page per entry: a square, and the page's canvas named as its outline entry's target.
void WriteDocument(const std::filesystem::path &path, int pages) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = "200";
    fixed.pageHeight = "200";
    std::string entries;
    for (int i = 1; i <= pages; ++i) {
        const std::string name = "p" + std::to_string(i);
        fixed.pages.emplace_back(
            XPSPackageBuilder::FixedPage(XPSFlavor::XPS,
                                         "<Canvas Name=\"" + name +
                                             "\"><Path Data=\"M 20,20 h 160 v 160 h -160 Z\" "
                                             "Fill=\"#FF3366CC\"/></Canvas>",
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
    SetProgramMallocThresholds();
    XCairoPDFFile::LeaveStreamsToWriter();
    int pages = 20000;
    if (argc == 3 && std::strcmp(argv[1], "--pages") == 0)
        pages = std::atoi(argv[2]);
    else if (argc != 1)
        pages = 0;
    if (pages < 1) {
        std::fputs("usage: app_big_outline [--pages N]\n", stderr);
        return 2;
    }
    ScratchFolder scratch;
    const std::filesystem::path xps = scratch / "Outline.xps";
    WriteDocument(xps, pages);
    UseViewerDataHome(scratch.Path());

    int qtArgc = 1;
    char name[] = "folivo";
    char *qtArgv[] = {name, nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    long long firstPage = 0;
    long long outlineReady = 0;
    long long lastTick = 0;
    long long longestStall = 0;
    int result = 1;
    {
        Application application;
        DocumentWindow *window = application.OpenFile(xps);
        if (!window) {
            std::fputs("app_big_outline: the document did not open\n", stderr);
            return 1;
        }
        OutlinePane *outline = window->viewer()->sidebar()->outlineView();
        QObject::connect(window->pageView(), &PageView::pageDrawn, window, [&] {
            if (!firstPage)
                firstPage = NowMicroseconds();
        });
        // The main thread's heartbeat: the gaps between its beats after the engine ended are its stalls.
        QTimer beat;
        beat.setInterval(2);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const long long now = NowMicroseconds();
            const long long engineEnd = g_EngineEnd.load();
            if (engineEnd && !outlineReady) {
                longestStall = std::max(longestStall, now - std::max(lastTick, engineEnd));
                if (firstPage && OutlineComplete(outline, pages)) {
                    outlineReady = now;
                    result = 0;
                    QTimer::singleShot(0, window, [window] { window->close(); });
                }
            }
            lastTick = now;
        });
        beat.start();
        QTimer::singleShot(600000, &qtApplication, [] { QCoreApplication::exit(1); });
        if (QApplication::exec() != 0)
            result = 1;
    }
    if (result != 0 || !firstPage) {
        std::fputs("app_big_outline: the first page or the outline did not come\n", stderr);
        return 1;
    }
    const long long engineEnd = g_EngineEnd.load();
    std::printf("pages=%d entries=%d engine_ms=%.0f engine_end_to_first_page_ms=%.0f "
                "engine_end_to_outline_ms=%.0f longest_main_thread_stall_ms=%.0f\n",
                pages, pages, double(engineEnd - g_EngineStart.load()) / 1000.0,
                double(firstPage - engineEnd) / 1000.0, double(outlineReady - engineEnd) / 1000.0,
                double(longestStall) / 1000.0);
    return 0;
}
