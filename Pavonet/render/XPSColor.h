// A solid colour read from the colour text of a fill, stroke, mask or gradient stop: its colour space,
// alpha and components.
#pragma once

#include "color/XColorSpace.h"

#include <array>
#include <memory>
#include <span>

struct XPSColor {
    static constexpr size_t kMaxComponents = 8;

    struct Releaser {
        void operator()(XColorSpace *space) const { space->Release(); }
    };

    // DeviceRGB, or the ICC-based space made for this colour and released with it.
    const XColorSpace *space = nullptr;
    std::unique_ptr<XColorSpace, Releaser> ownedSpace;
    // 0 to 1.
    double alpha = 1;
    // One per component of the space, 0 to 1.
    std::array<double, kMaxComponents> components{};

    std::span<const double> Components() const { return {components.data(), size_t(space->m_NComponents)}; }
};
