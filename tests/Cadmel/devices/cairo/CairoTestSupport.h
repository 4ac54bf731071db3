// Test helpers for the cairo device: a PDF drawn through XCairoDrawingContext into a scratch folder, and
// what poppler's tools make of it: the rasterised pages, the text and the image list.
#pragma once

#include "PDFRaster.h"
#include "PDFTools.h"
#include "cairo/XCairoDrawingContext.h"
#include "geometry/XMatrix.h"
#include "pdf/XCairoPDFSurface.h"

#include <cstdint>
#include <memory>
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

// A closed rectangle path.
std::unique_ptr<XPath> RectanglePath(double x0, double y0, double x1, double y1);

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

// The file as `qpdf --qdf` rewrites it: streams uncompressed, so that content operators can be read.
std::string UncompressedPDF(const std::string &pdf);
