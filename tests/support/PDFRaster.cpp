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

Raster Raster::Render(const std::string &pdf, int page, RasterTool tool) {
    Raster raster;
    const std::string prefix = pdf + "-page" + std::to_string(page);
    RunCommand(std::string(tool == RasterTool::Cairo ? "pdftocairo" : "pdftoppm") + " -r 96 -png -f " +
               std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + pdf + "' '" +
               prefix + "' 2>/dev/null");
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
