#include "PageBandRows.h"

#include "color/XICCProfileRegistry.h"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstring>
#include <new>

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
    m_Renderer->set_image_format(poppler::image::format_argb32);
    m_Renderer->set_paper_color(0xFFFFFFFF);
    const int64_t rowBytes = std::max<int64_t>(int64_t{width} * 4, 1);
    m_BandRows = static_cast<int32_t>(std::clamp<int64_t>(kPageBandBytes / rowBytes, 1, std::max(height, 1)));
    if (model != ImageColorModel::RGB || m_GrayAsRGB) {
        const std::shared_ptr<XICCProfileRegistry> registry = XICCProfileRegistry::GetInstance();
        const bool gray = model != ImageColorModel::CMYK;
        cmsHPROFILE target = gray ? registry->GetGrayProfile() : registry->GetCMYKProfile();
        if (target)
            m_Transform = registry->GetTransform(registry->GetSRGBProfile(), TYPE_BGRA_8, target,
                                                 gray ? TYPE_GRAY_8 : TYPE_CMYK_8);
    }
}

PageBandRows::~PageBandRows() = default;

ImageRaster PageBandRows::Raster() {
    ImageRaster raster;
    raster.width = m_Width;
    raster.height = m_Height;
    raster.model = m_Model;
    raster.rows = this;
    return raster;
}

bool PageBandRows::RenderBand(int32_t top) {
    if (m_Cancelled && m_Cancelled())
        return false;
    const int32_t rows = std::min(m_BandRows, m_Height - top);
    const poppler::image image = m_Renderer->render_page(&m_Page, m_DPI, m_DPI, 0, top, m_Width, rows);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32 || image.width() < m_Width ||
        image.height() < rows)
        return false;
    const size_t rowBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(Channels(m_Model));
    try {
        m_Band.resize(rowBytes * static_cast<size_t>(rows));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int32_t y = 0; y < rows; ++y) {
        // Native-endian ARGB words: B, G, R, A bytes.
        const auto *in =
            reinterpret_cast<const uint8_t *>(image.const_data()) + int64_t{y} * image.bytes_per_row();
        uint8_t *out = m_Band.data() + rowBytes * static_cast<size_t>(y);
        if (m_Transform) {
            cmsDoTransform(m_Transform, in, out, static_cast<cmsUInt32Number>(m_Width));
            // Gray samples spread over R, G and B from the right, so none is overwritten before it is read.
            for (int32_t x = m_GrayAsRGB ? m_Width - 1 : -1; x >= 0; --x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = out[x];
            continue;
        }
        for (int32_t x = 0; x < m_Width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    m_BandTop = top;
    m_BandHeight = rows;
    return true;
}

const uint8_t *PageBandRows::Row(int32_t y) {
    if (y < 0 || y >= m_Height || !IsReady())
        return nullptr;
    if (y < m_BandTop || y >= m_BandTop + m_BandHeight) {
        // Bands follow each other down the page.
        if (!RenderBand(y - y % m_BandRows))
            return nullptr;
    }
    return m_Band.data() + static_cast<size_t>(y - m_BandTop) * static_cast<size_t>(m_Width) *
                               static_cast<size_t>(Channels(m_Model));
}
