// The rows of one rendered PDF page, made band by band: poppler draws a horizontal slice of the page in RGB
// on white, whose rows are handed out as they are or turned into gray or CMYK one at a time; only one band
// is held at a time.
#pragma once

#include "imageio/ImageRaster.h"

#include <poppler-image.h>

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace poppler {
class page;
class page_renderer;
} // namespace poppler

// The most bytes one rendered band may take.
inline constexpr int64_t kPageBandBytes = int64_t{32} << 20;

class PageBandRows : public ImageRowSource {
public:
    // `page` drawn at `dpi` into `width` x `height` pixels of `model` (RGB made of gray samples when
    // `grayAsRGB` is set); `cancelled`, asked before each band, stops the rows.
    PageBandRows(const poppler::page &page, double dpi, int32_t width, int32_t height, ImageColorModel model,
                 bool grayAsRGB, std::function<bool()> cancelled);
    ~PageBandRows() override;

    // False when the colour transform of the model cannot be made.
    bool IsReady() const {
        return (m_Model == ImageColorModel::RGB && !m_GrayAsRGB) || m_Transform != nullptr;
    }
    // Valid until the next call.
    const uint8_t *Row(int32_t y) override;
    // A raster over these rows.
    ImageRaster Raster();

private:
    bool RenderBand(int32_t top);

    const poppler::page &m_Page;
    std::unique_ptr<poppler::page_renderer> m_Renderer;
    double m_DPI;
    int32_t m_Width;
    int32_t m_Height;
    ImageColorModel m_Model;
    bool m_GrayAsRGB;
    std::function<bool()> m_Cancelled;
    cmsHTRANSFORM m_Transform = nullptr;
    int32_t m_BandRows;
    int32_t m_BandTop = -1;
    int32_t m_BandHeight = 0;
    poppler::image m_Band;
    // The row in gray or CMYK.
    std::vector<uint8_t> m_Row;
};
