// Renders the pages of one XPS file through the raster road (RenderXPSPageToPixmap) and writes page N as
// OUT_PREFIX-N.png; prints the pages written, the result, the wall time and the peak memory. A page that
// fails ends the run with result=failed. Sets the malloc thresholds of the application.
//
// xps_render [--resolution R] [--range FIRST LAST] INPUT OUT_PREFIX

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "XException.h"
#include "convert/XPSConvertInternal.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "font/XFreeTypeLibrary.h"
#include "imageio/ImageRaster.h"
#include "imageio/PageImageBudget.h"
#include "imageio/WriteImageFile.h"
#include "pixmap/XPixelMap.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The rows of a rendered page without its alpha channel: the page is opaque, so PNG files of three
// channels hold all of it.
class OpaqueRows : public ImageRowSource {
public:
    explicit OpaqueRows(const XPixelMap &map) : m_Map(map), m_Row(static_cast<size_t>(map.m_Width) * 3) {}
    const uint8_t *Row(int32_t y) override {
        const uint8_t *pixel = m_Map.m_Samples + int64_t{y} * m_Map.m_Width * 4;
        for (size_t x = 0; x < m_Row.size(); x += 3, pixel += 4)
            std::memcpy(&m_Row[x], pixel, 3);
        return m_Row.data();
    }

private:
    const XPixelMap &m_Map;
    std::vector<uint8_t> m_Row;
};

// Writes page `map` as a PNG file; RGB without alpha for the four-channel maps the raster road makes.
bool WritePagePNG(const XPixelMap &map, const std::string &file) {
    if (map.m_Channels != 4)
        return WriteImageFile(file, "public.png", XPSPageImageRaster(map), {});
    OpaqueRows rows(map);
    ImageRaster raster;
    raster.width = map.m_Width;
    raster.height = map.m_Height;
    raster.rows = &rows;
    return WriteImageFile(file, "public.png", raster, {});
}

// Writes pages first to last (1-based, both included); returns the number written, stopping at the first
// page that fails and clearing `ok`.
int64_t RenderPages(XPSDocument &document, int64_t first, int64_t last, const std::string &prefix, bool &ok) {
    std::shared_ptr<XFreeTypeLibrary> fontLibrary;
    XPSLinkTarget *cursor = document.linkTargets.get();
    const XPageImageBudget budget = PageImageBudget("public.png");
    int64_t written = 0;
    int64_t n = 1;
    for (XPSPage *page = document.pages.get(); page && n <= last; page = page->next.get(), ++n) {
        if (n < first)
            continue;
        try {
            LoadXPSPage(*page);
            document.currentPage = page;
            const XPixelMapPtr map = RenderXPSPageToPixmap(*page, document.fontCache, fontLibrary, document,
                                                           cursor, 0, 0, 1, false, budget);
            ReleaseXPSPageMarkup(*page);
            if (!WritePagePNG(*map, prefix + "-" + std::to_string(n) + ".png")) {
                ok = false;
                return written;
            }
        } catch (const XException &) {
            ok = false;
            return written;
        }
        ++written;
    }
    return written;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "xps_render [--resolution R] [--range FIRST LAST] INPUT OUT_PREFIX");
    if (usage.HelpAsked())
        return usage.Help();
    SetProgramMallocThresholds();
    CatchFileSizeLimit();
    double resolution = 96;
    int64_t first = 1;
    int64_t last = std::numeric_limits<int64_t>::max();
    const auto option = [&](std::string_view name, HarnessArguments &values) {
        if (name == "--resolution")
            return values.Value(resolution) && resolution > 0;
        if (name == "--range")
            return values.Value(first) && values.Value(last) && first >= 1 && first <= last;
        return false;
    };
    const char *input = nullptr;
    const char *prefix = nullptr;
    if (!HarnessArguments(argc, argv).Read(option, input, prefix))
        return usage.Wrong();

    return RunAndPrintCountedResult("pages", [&] {
        XPSDocument document(input);
        bool ok = OpenXPSDocument(document, input);
        document.resolution = resolution;
        const int64_t pages = ok ? RenderPages(document, first, last, prefix, ok) : 0;
        return CountedResult{ok ? "ok" : "failed", pages};
    });
}
