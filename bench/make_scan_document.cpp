// Writes three XPS documents of one Letter page that holds a 600-dpi scan (5100 x 6600 pixels of black and
// white blocks): scan-png.xps (gray PNG), scan-tif.xps (Group 4 TIFF) and scan-jpg.xps (gray JPEG), for
// the large-scan benchmark (bench/compare_scans.sh).
//
// make_scan_document FOLDER

#include "ScanFixtures.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: make_scan_document FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const struct {
        const char *name;
        const char *part;
        Bytes (*make)();
    } kinds[] = {
        {"scan-png.xps", "/Resources/scan.png", &ScanFixture::GrayPNG},
        {"scan-tif.xps", "/Resources/scan.tif", &ScanFixture::Group4TIFF},
        {"scan-jpg.xps", "/Resources/scan.jpg", &ScanFixture::GrayJPEG},
    };
    for (const auto &kind : kinds) {
        const Bytes file = kind.make();
        ScanFixture::WritePackage((folder / kind.name).string(), kind.part, file);
        std::printf("%s: image part of %zu bytes\n", kind.name, file.size());
    }
    return 0;
}
