// Reads every part of a large generated package (stored images, deflated pages, interleaved pieces)
// through the package reader and prints the throughput. With a path argument the package is written
// there and kept, so that other tools can be timed on the same file.

#include "XException.h"
#include "XPSPackageBuilder.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::string PageMarkup(uint32_t seed, size_t paths) {
    std::string markup =
        "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"816\" Height=\"1056\">";
    for (size_t i = 0; i < paths; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned x = seed >> 22, y = (seed >> 12) & 1023, w = (seed >> 4) & 255;
        markup += "<Path Fill=\"#FF" + std::to_string(seed % 900000 + 100000) + "\" Data=\"M " +
                  std::to_string(x) + "," + std::to_string(y) + " L " + std::to_string(x + w) + "," +
                  std::to_string(y) + " " + std::to_string(x + w) + "," + std::to_string(y + w) + " Z\"/>";
    }
    return markup + "</FixedPage>";
}

} // namespace

int main(int argc, char **argv) {
    XPSPackageBuilder builder;
    std::vector<std::string> partNames;
    for (int i = 0; i < 80; ++i) {
        const std::string name = "/Resources/Images/image" + std::to_string(i) + ".jpg";
        builder.AddPart(name, NoiseBytes(512 * 1024, static_cast<uint32_t>(i + 1)),
                        XPSPartOptions(ZipMethod::Stored));
        partNames.push_back(name);
    }
    for (int i = 0; i < 200; ++i) {
        const std::string name = "/Documents/1/Pages/" + std::to_string(i + 1) + ".fpage";
        builder.AddPart(name, PageMarkup(static_cast<uint32_t>(i), 1500),
                        XPSPartOptions(ZipMethod::Deflated, i % 10 == 0 ? 4 : 0));
        partNames.push_back(name);
    }
    for (int i = 0; i < 10; ++i) {
        const std::string name = "/Resources/Fonts/font" + std::to_string(i) + ".odttf";
        builder.AddPart(name, NoiseBytes(300 * 1024, static_cast<uint32_t>(100 + i)),
                        XPSPartOptions(ZipMethod::Deflated, i % 2 ? 3 : 0));
        partNames.push_back(name);
    }
    builder.SetEntryOrder(XPSEntryOrder::Interleaved);

    const bool keep = argc > 1;
    const std::string path =
        keep ? argv[1] : (std::filesystem::temp_directory_path() / "zip_read_bench.xps").string();
    builder.WriteTo(path);
    const double fileMB = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    double best = 1e30;
    double partMB = 0;
    try {
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            XPSPackage package;
            OpenXPSPackageFile(package, path.c_str());
            FindZipEndOfCentralDirectory(package);
            int64_t bytes = 0;
            for (const std::string &name : partNames)
                bytes += ReadXPSPart(package, name, XPSPartKind::Image)->length;
            const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
            best = std::min(best, seconds.count());
            partMB = static_cast<double>(bytes) / 1e6;
        }
    } catch (const XException &e) {
        std::fprintf(stderr, "read failed with %d\n", e.code);
        return 1;
    }
    if (!keep)
        std::filesystem::remove(path);

    std::printf("package %.1f MB, %zu parts, %.1f MB of part data\n", fileMB, partNames.size(), partMB);
    std::printf("best of 5: %.3f s, %.0f MB/s of part data, %.0f MB/s of package\n", best, partMB / best,
                fileMB / best);
    return 0;
}
