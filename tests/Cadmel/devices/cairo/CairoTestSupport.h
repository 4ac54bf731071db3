// Test helpers for the cairo device: a PDF drawn through XCairoDrawingContext into a scratch folder, and
// what poppler's tools make of it: the rasterised pages, the text and the image list.
#pragma once

#include "../PDFTools.h"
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
    PDFScratchFolder m_Folder;
    std::string m_Path;
    std::unique_ptr<XCairoPDFSurface> m_Surface;
    cairo_t *m_Cairo = nullptr;
    std::unique_ptr<XCairoDrawingContext> m_Device;
};

struct RGB {
    int r, g, b;
    bool operator==(const RGB &) const = default;
};
std::ostream &operator<<(std::ostream &out, const RGB &c);

// One page as pdftoppm -r 96 renders it.
class Raster {
public:
    // Page `page` (from 1) of the file; empty when it cannot be rendered.
    static Raster Render(const std::string &pdf, int page = 1);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    RGB At(int x, int y) const;
    // How many pixels of the box [x0, x1) x [y0, y1) are within `tolerance` of `color` in every channel.
    int Count(int x0, int y0, int x1, int y1, RGB color, int tolerance = 8) const;

private:
    int m_Width = 0;
    int m_Height = 0;
    std::vector<uint8_t> m_Pixels;
};

inline constexpr RGB kWhite{255, 255, 255};
inline constexpr RGB kBlack{0, 0, 0};
inline constexpr RGB kRed{255, 0, 0};
inline constexpr RGB kGreen{0, 255, 0};
inline constexpr RGB kBlue{0, 0, 255};

// Whether two colours differ by at most `tolerance` in every channel.
bool Near(RGB a, RGB b, int tolerance = 8);

// A closed rectangle path.
std::unique_ptr<XPath> RectanglePath(double x0, double y0, double x1, double y1);

// Runs a shell command line built from trusted parts; its standard output.
std::string RunCommand(const std::string &command);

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
