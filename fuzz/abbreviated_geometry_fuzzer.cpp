// Fuzz target of the abbreviated geometry syntax: the bytes as a "Data" text, the path made from it
// transformed and measured, with and without a stroke.

#include "XException.h"
#include "geometry/XPath.h"
#include "geometry/XStrokeState.h"
#include "render/XPSRenderInternal.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    XPSFillRule fillRule = XPSFillRule::EvenOdd;
    std::unique_ptr<XPath> path;
    try {
        path =
            ParseAbbreviatedGeometry(std::string_view(reinterpret_cast<const char *>(data), size), fillRule);
    } catch (const XException &) {
        return 0;
    }
    if (!path)
        return 0;
    if (path->GetLength() > path->GetCapacity() || path->GetLastCommand() >= path->GetLength())
        __builtin_trap();
    const XMatrix scale(2, 0, 0, 2, 10, 10);
    XStrokeState stroke;
    stroke.m_LineWidth = 3;
    path->GetBounds(nullptr, scale);
    path->GetBounds(&stroke, scale);
    path->Transform(scale);
    return 0;
}
