// Small PDFs made in the test (with cairo, and through our XPS-to-PDF road), conversions of them into a
// scratch folder, and the independent readers that check what was written.
#pragma once

#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"
#include "convert/XPSConvert.h"
#include "pdftoimages/PDFToImages.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace PDFToImagesFixtures {

using ::FileNames;

namespace fs = std::filesystem;

// A PDF of `pages` pages of `width` x `height` points: a white page with a red square in the top left
// quarter, a blue bar along the bottom and a black line of text.
inline void MakeCairoPDF(const fs::path &path, int pages, double width = 612, double height = 792) {
    cairo_surface_t *surface = cairo_pdf_surface_create(path.c_str(), width, height);
    cairo_t *cr = cairo_create(surface);
    for (int i = 0; i < pages; ++i) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, width * 0.1, height * 0.1, width * 0.3, width * 0.3);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_rectangle(cr, 0, height * 0.8, width, height * 0.1);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 24);
        cairo_move_to(cr, width * 0.1, height * 0.6);
        cairo_show_text(cr, ("Page " + std::to_string(i + 1)).c_str());
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!fs::exists(path))
        throw std::runtime_error("no PDF made");
}

// A one-page Letter PDF made from an XPS package with a green square, through ConvertXPSFile.
inline void MakeXPSRoadPDF(const fs::path &folder, const fs::path &pdf) {
    XPSDocumentParts document;
    XPSFixedDocumentParts fixed;
    fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, R"(<Path Data="M 96,96 L 480,96 480,480 96,480 Z" Fill="#FF00A000"/>)"));
    document.documents.push_back(fixed);
    const fs::path xps = folder / "road.xps";
    XPSPackageBuilder::Package(document).WriteTo(xps.string());
    XPStoPDFConversionSettings settings;
    settings.resolution = 72;
    settings.sourceURL = xps;
    settings.destinationURL = pdf;
    if (!ConvertXPSFile(&settings, nullptr))
        throw std::runtime_error("XPS conversion failed");
}

// The conversion record for `source` into `folder`.
inline ImageConversion Conversion(const fs::path &source, const fs::path &folder, int32_t format,
                                  int64_t resolution, int32_t colorMode = 0) {
    ImageConversion conversion;
    conversion.sourceURL = source;
    conversion.destinationURL = folder;
    conversion.options.imageFormat = format;
    conversion.options.resolution = resolution;
    conversion.options.colorMode = colorMode;
    conversion.options.quality = 0.9;
    return conversion;
}

inline std::string Quoted(const fs::path &path) {
    const std::string text = path.string();
    if (text.find('\'') != std::string::npos)
        throw std::runtime_error("unexpected path");
    return "'" + text + "'";
}

// ImageMagick's view of a file: "format width height colourspace", one line per image.
inline std::string Identify(const fs::path &path, const std::string &prefix = "") {
    return RunCommand("identify -format '%m %w %h %[colorspace]\\n' " + prefix + Quoted(path) +
                      " 2>/dev/null");
}

// The pixels of a file as ImageMagick reads them, as 8-bit RGB.
inline std::vector<uint8_t> ReadRGB(const fs::path &path, const std::string &prefix = "") {
    const std::string bytes =
        RunCommand("convert " + prefix + Quoted(path) + "[0] -colorspace sRGB -depth 8 rgb:- 2>/dev/null");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// tiffinfo's report of a TIFF file.
inline std::string TiffInfo(const fs::path &path) {
    return RunCommand("tiffinfo " + Quoted(path) + " 2>&1");
}

} // namespace PDFToImagesFixtures
