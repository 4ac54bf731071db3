// XPS documents made in code for the harness tests.
#pragma once

#include "PNGBytes.h"
#include "XPSPackageBuilder.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Pages that each draw an image of noise (270,000 bytes that do not compress) and small clipped squares,
// each of which saves and restores a state.
inline void WriteNoisePackage(const std::filesystem::path &path, int pages) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (int page = 0; page < pages; ++page) {
        const std::string part = "/Images/noise" + std::to_string(page) + ".png";
        std::string content =
            R"(<Path Data="M 0,0 L 300,0 300,300 0,300 Z"><Path.Fill><ImageBrush ImageSource=")" + part +
            R"(" Viewbox="0,0,300,300" ViewboxUnits="Absolute" Viewport="0,0,300,300" )"
            R"(ViewportUnits="Absolute"/></Path.Fill></Path>)";
        for (int i = 0; i < 200; ++i) {
            const std::string x = std::to_string(i % 20 * 10);
            const std::string y = std::to_string(400 + i / 20 * 10);
            content += "<Canvas Clip=\"M " + x + "," + y + " l 8,0 0,8 -8,0 z\"><Path Data=\"M " + x + "," +
                       y + " l 9,0 0,5 z\" Fill=\"#FF3366CC\"/></Canvas>";
        }
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content));
        uint32_t state = static_cast<uint32_t>(page) + 1;
        document.resources.emplace_back(part, MakeColorPNG(300, 300, [&state](uint32_t, uint32_t) {
                                            state = state * 1664525u + 1013904223u;
                                            return state >> 8;
                                        }));
    }
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    builder.WriteTo(path.string());
}
