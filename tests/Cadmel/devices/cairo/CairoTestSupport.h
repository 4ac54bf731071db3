// Test helpers for the cairo device: a PDF drawn through XCairoDrawingContext into a scratch folder, the
// paths, colours and end-of-drawing check the tests share, and what poppler's tools make of it: the
// rasterised pages, the text and the image list.
#pragma once

#include "PDFRaster.h"
#include "PDFTools.h"
#include "cairo/XCairoDrawingContext.h"
#include "geometry/XMatrix.h"
#include "pdf/XCairoPDFSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class XPath;

// Pages of 75 x 75 points: 100 x 100 pixels at 96 dpi, where kPageCtm makes one page unit one pixel.
inline constexpr double kPagePoints = 75;
inline constexpr int kPagePixels = 100;
inline constexpr XMatrix kPageCtm(0.75, 0, 0, 0.75, 0, 0);

class CairoPDF {
public:
    CairoPDF();
    ~CairoPDF();
    CairoPDF(const CairoPDF &) = delete;
    CairoPDF &operator=(const CairoPDF &) = delete;

    XCairoDrawingContext &Device() { return *m_Device; }
    cairo_t *Context() { return m_Cairo; }
    XCairoPDFSurface &Surface() { return *m_Surface; }
    // Ends the page being drawn and starts the next.
    void NextPage();
    // Destroys the device and the context and completes the file; true when it was written whole.
    bool Finish();
    const std::string &Path() const { return m_Path; }
    // A file name in the scratch folder.
    std::string File(const char *name) const { return m_Folder.File(name); }

private:
    ScratchFolder m_Folder;
    std::string m_Path;
    std::unique_ptr<XCairoPDFSurface> m_Surface;
    cairo_t *m_Cairo = nullptr;
    std::unique_ptr<XCairoDrawingContext> m_Device;
};

// The device closed every level it opened and met no cairo error, and the file was completed.
::testing::AssertionResult FinishedCleanly(CairoPDF &pdf);

inline constexpr std::array<double, 3> kRedRGB{1, 0, 0};
inline constexpr std::array<double, 3> kBlueRGB{0, 0, 1};
inline constexpr std::array<double, 3> kBlackRGB{0, 0, 0};

// A closed rectangle path.
std::unique_ptr<XPath> RectanglePath(double x0, double y0, double x1, double y1);
// An open path of one segment.
std::unique_ptr<XPath> LinePath(double x0, double y0, double x1, double y1);

// Fills `path` with an RGB colour.
void Fill(XCairoDrawingContext &device, const XPath &path, std::span<const double> color, double alpha = 1,
          bool evenOdd = false, const XMatrix &ctm = kPageCtm);

// One line of `pdfimages -list`.
struct ListedImage {
    int page;
    int width;
    int height;
    std::string type;
    std::string encoding;
    int object;
};
std::vector<ListedImage> ListImages(const std::string &pdf);
