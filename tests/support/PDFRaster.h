// Rasterised PDF pages for tests: pdftoppm's rendering of one page read back as RGB pixels.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct RGB {
    int r, g, b;
    bool operator==(const RGB &) const = default;
};
std::ostream &operator<<(std::ostream &out, const RGB &c);

// Splash (pdftoppm) or cairo (pdftocairo): cairo interpolates upscaled images between pixel centres, so
// the centre of each image pixel keeps its colour. Both show the media box; SplashCropBox shows the crop
// box, as viewers do.
enum class RasterTool { Splash, Cairo, SplashCropBox };

// One page as poppler renders it, at 96 dpi unless told.
class Raster {
public:
    // Page `page` (from 1) of the file; empty when it cannot be rendered.
    static Raster Render(const std::string &pdf, int page = 1, RasterTool tool = RasterTool::Splash,
                         int dpi = 96);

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

// Pixels of page `page` (from 1) that pdftocairo paints at 96 dpi on a transparent background, so white
// counts too; -1 when the page cannot be rendered.
int CountPaintedPixels(const std::string &pdf, int page = 1);
