#include "CairoTestSupport.h"

#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

CairoPDF::CairoPDF() : m_Path(m_Folder.File("out.pdf")) {
    m_Surface = XCairoPDFSurface::Create(m_Path.c_str(), kPagePoints, kPagePoints);
    if (!m_Surface)
        throw std::runtime_error("cannot create the PDF surface");
    m_Surface->BeginPage(kPagePoints, kPagePoints);
    m_Cairo = cairo_create(m_Surface->Surface());
    m_Device = std::make_unique<XCairoDrawingContext>(m_Cairo, m_Surface.get());
}

CairoPDF::~CairoPDF() {
    m_Device.reset();
    if (m_Cairo)
        cairo_destroy(m_Cairo);
}

void CairoPDF::NextPage() {
    m_Surface->EndPage();
    m_Surface->BeginPage(kPagePoints, kPagePoints);
}

bool CairoPDF::Finish() {
    m_Device.reset();
    cairo_destroy(m_Cairo);
    m_Cairo = nullptr;
    return m_Surface->Finish();
}

::testing::AssertionResult FinishedCleanly(CairoPDF &pdf) {
    const int32_t depth = pdf.Device().StateDepth();
    if (depth != 0)
        return ::testing::AssertionFailure() << depth << " levels left open";
    const cairo_status_t status = pdf.Device().Status();
    if (status != CAIRO_STATUS_SUCCESS)
        return ::testing::AssertionFailure() << "cairo status " << cairo_status_to_string(status);
    if (!pdf.Finish())
        return ::testing::AssertionFailure() << "the file was not completed";
    return ::testing::AssertionSuccess();
}

std::unique_ptr<XPath> RectanglePath(double x0, double y0, double x1, double y1) {
    auto path = std::make_unique<XPath>();
    path->MoveTo(x0, y0);
    path->LineTo(x1, y0);
    path->LineTo(x1, y1);
    path->LineTo(x0, y1);
    path->ClosePath();
    return path;
}

std::unique_ptr<XPath> LinePath(double x0, double y0, double x1, double y1) {
    auto path = std::make_unique<XPath>();
    path->MoveTo(x0, y0);
    path->LineTo(x1, y1);
    return path;
}

void Fill(XCairoDrawingContext &device, const XPath &path, std::span<const double> color, double alpha,
          bool evenOdd, const XMatrix &ctm) {
    device.FillPath(path, evenOdd, ctm, *GetDeviceRGB(), color, alpha);
}

std::vector<ListedImage> ListImages(const std::string &pdf) {
    std::vector<ListedImage> images;
    std::istringstream lines(RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    // Two heading lines, then: page num type width height color comp bpc enc interp object ID ...
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        ListedImage image;
        int number, components, bits;
        std::string color, interpolate;
        if (fields >> image.page >> number >> image.type >> image.width >> image.height >> color >>
            components >> bits >> image.encoding >> interpolate >> image.object)
            images.push_back(image);
    }
    return images;
}
