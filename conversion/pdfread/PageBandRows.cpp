/*
 * Renders a page with poppler one horizontal band at a time and hands out its rows on request, as
 * the row source of an ImageRaster. Bands are drawn in RGB. For gray or CMYK output, or gray
 * spread over RGB, each row goes through a Little CMS transform from sRGB into a reused buffer. A
 * row pointer stays valid only until the next Row call.
 */
#include "pdfread/PageBandRows.h"

#include "color/XICCProfileRegistry.h"
#include "kit/MemoryShortage.h"

#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cerrno>

namespace {

int Channels(ImageColorModel model) {
    return model == ImageColorModel::Gray ? 1 : model == ImageColorModel::CMYK ? 4 : 3;
}

} // namespace

PageBandRows::PageBandRows(const poppler::page &page, double dpi, int32_t width, int32_t height,
                           ImageColorModel model, bool grayAsRGB, std::function<bool()> cancelled)
    : m_Page(page), m_Renderer(std::make_unique<poppler::page_renderer>()), m_DPI(dpi), m_Width(width),
      m_Height(height), m_Model(model), m_GrayAsRGB(grayAsRGB && model == ImageColorModel::RGB),
      m_Cancelled(std::move(cancelled)) {
    m_Renderer->set_render_hint(poppler::page_renderer::antialiasing, true);
    m_Renderer->set_render_hint(poppler::page_renderer::text_antialiasing, true);
    m_Renderer->set_image_format(poppler::image::format_rgb24);
    m_Renderer->set_paper_color(0xFFFFFFFF);
    const int64_t rowBytes = std::max<int64_t>(int64_t{width} * 3, 1);
    // The band height fits kPageBandBytes of RGB rows, with at least 1 row and at most the page
    // height. The floor of 1 on row bytes avoids dividing by 0 when the width is 0.
    m_BandRows = static_cast<int32_t>(std::clamp<int64_t>(kPageBandBytes / rowBytes, 1, std::max(height, 1)));
    if (model != ImageColorModel::RGB || m_GrayAsRGB) {
        const std::shared_ptr<XICCProfileRegistry> registry = XICCProfileRegistry::GetInstance();
        const bool gray = model != ImageColorModel::CMYK;
        cmsHPROFILE target = gray ? registry->GetGrayProfile() : registry->GetCMYKProfile();
        if (target)
            m_Transform = registry->GetTransform(registry->GetSRGBProfile(), TYPE_RGB_8, target,
                                                 gray ? TYPE_GRAY_8 : TYPE_CMYK_8);
        // For gray shown as RGB the model is RGB, so the buffer has room for 3 bytes per pixel
        // while the transform writes only 1.
        m_Row.resize(static_cast<size_t>(width) * static_cast<size_t>(Channels(model)));
    }
}

PageBandRows::~PageBandRows() = default;

ImageRaster PageBandRows::Raster() {
    ImageRaster raster;
    raster.width = m_Width;
    raster.height = m_Height;
    raster.model = m_Model;
    // The raster points back to this object, which must outlive it.
    raster.rows = this;
    return raster;
}

bool PageBandRows::RenderBand(int32_t top) {
    if (m_Cancelled && m_Cancelled())
        return false;
    const int32_t rows = std::min(m_BandRows, m_Height - top);
    m_Band = poppler::image();
    // Poppler carries on past an allocation it was refused, leaving out what it could not draw; the
    // failed allocation leaves its mark in this thread's errno.
    errno = 0;
    m_Band = m_Renderer->render_page(&m_Page, m_DPI, m_DPI, 0, top, m_Width, rows);
    if (errno == ENOMEM) {
        NoteMemoryShortage();
        return false;
    }
    // A band narrower or shorter than requested, or in another format, is refused, because Row
    // reads m_Width RGB pixels from each of its rows.
    if (!m_Band.is_valid() || m_Band.format() != poppler::image::format_rgb24 || m_Band.width() < m_Width ||
        m_Band.height() < rows)
        return false;
    m_BandTop = top;
    m_BandHeight = rows;
    return true;
}

const uint8_t *PageBandRows::Row(int32_t y) {
    if (y < 0 || y >= m_Height || !IsReady())
        return nullptr;
    if (y < m_BandTop || y >= m_BandTop + m_BandHeight) {
        // Bands follow each other down the page.
        m_BandTop = -1;
        // Bands start at multiples of the band height. With 100 rows per band, row 250 renders the
        // band that starts at row 200.
        if (!RenderBand(y - y % m_BandRows))
            return nullptr;
    }
    const auto *rgb = reinterpret_cast<const uint8_t *>(m_Band.const_data()) +
                      int64_t{y - m_BandTop} * m_Band.bytes_per_row();
    if (!m_Transform)
        return rgb;
    uint8_t *out = m_Row.data();
    cmsDoTransform(m_Transform, rgb, out, static_cast<cmsUInt32Number>(m_Width));
    // Gray samples spread over R, G and B from the right, so none is overwritten before it is read.
    for (int32_t x = m_GrayAsRGB ? m_Width - 1 : -1; x >= 0; --x)
        out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = out[x];
    return out;
}
