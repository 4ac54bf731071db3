// Reads every part of a large generated package (stored images, deflated pages, interleaved pieces)
// through the package reader and prints the throughput. With a path argument the package is written
// there and kept, so that other tools can be timed on the same file; when that path is standard output the
// package is read from a temporary file and then copied there alone, the throughput going to standard error.
//
// zip_read [PATH]

#include "FVProgramEntry.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "XException.h"
#include "XPSPackageBuilder.h"
#include "package/XPSPackage.h"
#include "package/XPSPackageInternal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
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
    const ProgramUsage usage(argc, argv, "zip_read [PATH]");
    const auto operands = usage.Operands(0, 1);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    const bool keep = !operands->empty();
    const std::string kept = keep ? KeepStandardOutputForFile(operands->front()) : std::string();
    CatchFileSizeLimit();
    // A file given through standard output's descriptor may be a pipe, which cannot be read back.
    const bool copyAtEnd = keep && kept != operands->front();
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

    const std::string path =
        keep && !copyAtEnd ? kept : (std::filesystem::temp_directory_path() / "zip_read_bench.xps").string();
    double best = 1e30;
    double partMB = 0;
    double fileMB = 0;
    std::string failure;
    try {
        builder.WriteTo(path);
        fileMB = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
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
        if (copyAtEnd)
            builder.WriteTo(kept);
    } catch (const XException &e) {
        failure = "read failed with " + std::to_string(e.code);
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // The temporary package goes; a package asked for stays.
    if (!keep || copyAtEnd) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "zip_read: %s\n", failure.c_str());
        return 1;
    }

    std::printf("package %.1f MB, %zu parts, %.1f MB of part data\n", fileMB, partNames.size(), partMB);
    std::printf("best of 5: %.3f s, %.0f MB/s of part data, %.0f MB/s of package\n", best, partMB / best,
                fileMB / best);
    return 0;
}
