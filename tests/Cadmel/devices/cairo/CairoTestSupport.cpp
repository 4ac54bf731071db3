#include "CairoTestSupport.h"

#include "geometry/XPath.h"

#include <png.h>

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

std::ostream &operator<<(std::ostream &out, const RGB &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool Near(RGB a, RGB b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string RunCommand(const std::string &command) {
    std::string output;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

Raster Raster::Render(const std::string &pdf, int page) {
    Raster raster;
    const std::string prefix = pdf + "-page" + std::to_string(page);
    RunCommand("pdftoppm -r 96 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
               " -singlefile '" + pdf + "' '" + prefix + "' 2>/dev/null");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string file = prefix + ".png";
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return raster;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return raster;
    }
    raster.m_Width = static_cast<int>(image.width);
    raster.m_Height = static_cast<int>(image.height);
    raster.m_Pixels = std::move(pixels);
    return raster;
}

RGB Raster::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return {-1, -1, -1};
    const uint8_t *p = m_Pixels.data() + (static_cast<size_t>(y) * m_Width + x) * 3;
    return {p[0], p[1], p[2]};
}

int Raster::Count(int x0, int y0, int x1, int y1, RGB color, int tolerance) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += Near(At(x, y), color, tolerance) ? 1 : 0;
    return count;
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

std::string UncompressedPDF(const std::string &pdf) {
    const std::string qdf = pdf + ".qdf";
    RunCommand("qpdf --qdf --object-streams=disable '" + pdf + "' '" + qdf + "' 2>/dev/null");
    return ReadFileBytes(qdf);
}
