// Writes three XPS documents of one Letter page that holds a 600-dpi scan (5100 x 6600 pixels of black and
// white blocks): scan-png.xps (gray PNG), scan-tif.xps (Group 4 TIFF) and scan-jpg.xps (gray JPEG), for
// the large-scan benchmark (bench/compare_scans.sh).
//
// make_scan_document FOLDER

#include "FVProgramEntry.h"
#include "ProgramUsage.h"
#include "ScanFixtures.h"

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_scan_document FOLDER");
    const auto operands = usage.Operands(1, 1);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    const std::filesystem::path folder = operands->front();
    CatchFileSizeLimit();
    const struct {
        const char *name;
        const char *part;
        Bytes (*make)();
    } kinds[] = {
        {"scan-png.xps", "/Resources/scan.png", &ScanFixture::GrayPNG},
        {"scan-tif.xps", "/Resources/scan.tif", &ScanFixture::Group4TIFF},
        {"scan-jpg.xps", "/Resources/scan.jpg", &ScanFixture::GrayJPEG},
    };
    try {
        for (const auto &kind : kinds) {
            const Bytes file = kind.make();
            ScanFixture::WritePackage((folder / kind.name).string(), kind.part, file);
            std::printf("%s: image part of %zu bytes\n", kind.name, file.size());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_scan_document: %s\n", e.what());
        return 1;
    }
    return 0;
}
