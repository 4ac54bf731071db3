/*
 * Renders one PDF page with a poppler command-line tool into a PNG beside the PDF and reads it
 * back with libpng's simplified API. Raster keeps the pixels as RGB for colour checks, while
 * CountPaintedPixels reads gray and alpha to count the pixels with any coverage. A render that
 * cannot be read leaves a Raster with width and height 0, and its At answers -1 in every channel.
 */
#include "PDFRaster.h"

#include "ShellCommand.h"

#include <png.h>

#include <cstdlib>

std::ostream &operator<<(std::ostream &out, const RGB &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool Near(RGB a, RGB b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

namespace {

// Renders page `page` (from 1) of `pdf` at `dpi` with `command` (a poppler tool and its options) into a
// PNG beside it, read back as `format` pixels; empty when nothing could be read.
std::vector<uint8_t> RenderPNG(const std::string &command, const std::string &pdf, int page, uint32_t format,
                               png_image &image, int dpi = 96) {
    // The PNG name holds the tool name up to its first space and the page number; for example,
    // page 2 with "pdftoppm -cropbox" writes "<pdf>-pdftoppm2.png".
    const std::string prefix = pdf + "-" + command.substr(0, command.find(' ')) + std::to_string(page);
    RunCommand(command + " -r " + std::to_string(dpi) + " -png -f " + std::to_string(page) + " -l " +
               std::to_string(page) + " -singlefile '" + pdf + "' '" + prefix + "' 2>/dev/null");
    image = png_image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string file = prefix + ".png";
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return {};
    image.format = format;
    // PNG_IMAGE_SIZE reads the format just set, so the buffer holds 2 bytes per pixel for GA and 3
    // for RGB.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

} // namespace

int CountPaintedPixels(const std::string &pdf, int page) {
    png_image image;
    const std::vector<uint8_t> pixels = RenderPNG("pdftocairo -transp", pdf, page, PNG_FORMAT_GA, image);
    if (pixels.empty())
        return -1;
    int painted = 0;
    // Gray-alpha pixels take two bytes each, so the odd offsets are alpha; any nonzero alpha
    // counts, whatever the gray value.
    for (size_t i = 1; i < pixels.size(); i += 2)
        painted += pixels[i] != 0 ? 1 : 0;
    return painted;
}

Raster Raster::Render(const std::string &pdf, int page, RasterTool tool, int dpi) {
    Raster raster;
    png_image image;
    std::vector<uint8_t> pixels = RenderPNG(tool == RasterTool::Cairo           ? "pdftocairo"
                                            : tool == RasterTool::SplashCropBox ? "pdftoppm -cropbox"
                                                                                : "pdftoppm",
                                            pdf, page, PNG_FORMAT_RGB, image, dpi);
    if (pixels.empty())
        return raster;
    raster.m_Width = static_cast<int>(image.width);
    raster.m_Height = static_cast<int>(image.height);
    raster.m_Pixels = std::move(pixels);
    return raster;
}

RGB Raster::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return {-1, -1, -1};
    // Rows hold m_Width pixels of 3 bytes each, and the offset is computed in size_t; for example,
    // (2, 1) in a 10-wide raster starts at byte 36.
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
