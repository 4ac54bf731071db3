// Fixture of the raster device tests: an opaque white DeviceRGB page with a device over it, read back
// pixel by pixel.
#pragma once

#include "color/XDeviceColorSpaces.h"
#include "geometry/XPath.h"
#include "geometry/XRect.h"
#include "pixmap/XPixelMap.h"
#include "raster/XMDrawingContext.h"

#include <array>
#include <memory>
#include <span>

namespace rastertest {

using Pixel = std::array<int, 4>;

inline constexpr Pixel kWhitePixel = {255, 255, 255, 255};
inline constexpr double kRed[] = {1, 0, 0};

struct Page {
    XPixelMapPtr map;
    std::unique_ptr<XMDrawingContext> device;

    Page(int32_t width, int32_t height) : map(new XPixelMap(GetDeviceRGB(), width, height, nullptr)) {
        map->ClearWithValue(255);
        device = XMDrawingContext::Create(map.get());
    }

    Pixel At(int32_t x, int32_t y) const {
        const uint8_t *p = map->PixelAt(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // Whether every pixel is still opaque white.
    bool Untouched() const {
        for (int32_t y = 0; y < map->m_Height; ++y)
            for (int32_t x = 0; x < map->m_Width; ++x)
                if (At(x, y) != kWhitePixel)
                    return false;
        return true;
    }
    void Fill(const XRect &r, std::span<const double> rgb = kRed, double alpha = 1, const XMatrix &ctm = {}) {
        XPath path;
        path.AddRect(r);
        device->FillPath(path, false, ctm, *GetDeviceRGB(), rgb, alpha);
    }
    void FillAll(std::span<const double> rgb = kRed) {
        Fill({0, 0, double(map->m_Width), double(map->m_Height)}, rgb);
    }
};

} // namespace rastertest
