// Shades painted into pixel maps: triangles through the span painter, either straight in colour or as
// colour-table indices composited afterwards.
#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "pixmap/Div255.h"
#include "pixmap/XPixelMap.h"
#include "shade/PaintShadedTriangle.h"
#include "shade/XShade.h"

#include <algorithm>
#include <cmath>

namespace {

int ToByte(double value) {
    return std::isfinite(value) ? static_cast<int>(std::clamp(value, 0.0, 1.0) * 255) : 0;
}

// The last channel of the map is alpha and the rest are colour components, so a 4-channel RGB map
// with alpha gives 3.
int TargetComponents(const XPixelMap &target) {
    return target.m_Channels - 1;
}

// Triangles carrying t, painted as the index t x 255 into a gray map.
struct IndexPainter {
    XPixelMap *map;
    XIntRect clip;

    // Scales the parameter in v[0] from 0..1 to 0..255 so the span painter writes it as one gray
    // byte. Paint later uses that byte as a row of its colour table. It works on copies, so the
    // caller's vertices stay unchanged.
    static void Triangle(void *user, const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c) {
        auto &self = *static_cast<IndexPainter *>(user);
        XShadeVertex scaled[3] = {a, b, c};
        for (XShadeVertex &v : scaled)
            v.v[0] *= 255;
        PaintShadedTriangle(*self.map, scaled[0], scaled[1], scaled[2], 1, self.clip);
    }
};

// Triangles carrying colours of the shade's space, converted into the target's and painted into it.
struct ColourPainter {
    const XColorSpace *source;
    XPixelMap *target;
    XIntRect clip;

    // Each vertex colour is converted into the target's space, then scaled to 0..255 per
    // component. When either space is null, `out` stays all zero, so the triangle is painted with
    // zero components.
    static void Triangle(void *user, const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c) {
        auto &self = *static_cast<ColourPainter *>(user);
        const int count = TargetComponents(*self.target);
        XShadeVertex converted[3] = {a, b, c};
        for (XShadeVertex &v : converted) {
            double out[XShade::kMaxComponents] = {};
            if (self.source != nullptr && self.target->m_ColorSpace != nullptr)
                self.source->ConvertColor(v.v, self.target->m_ColorSpace, out);
            for (int k = 0; k < count; ++k)
                v.v[k] = out[k] * 255;
        }
        PaintShadedTriangle(*self.target, converted[0], converted[1], converted[2], count, self.clip);
    }
};

} // namespace

// Shades that carry colours are painted straight into the target. Parameter shades are painted as
// indices into a gray map that covers only the clip. Each pixel's index then picks a table entry,
// and the result is composited into the target. An unknown type throws before the empty-clip
// check, so a bad shade fails even when nothing would be painted.
void XShade::Paint(const XMatrix &ctm, XPixelMap &target, const XIntRect &area) const {
    const XMatrix m = XMatrix::Concat(m_Matrix, ctm);
    const XIntRect clip = XIntRect::Intersect(area, target.GetBounds());
    if (!IsKnownType(m_Type))
        XThrow(kShadeUnknownType);
    if (clip.x1 >= clip.x2 || clip.y1 >= clip.y2)
        return;
    if (!CarriesParameter()) {
        ColourPainter painter{m_ColorSpace, &target, clip};
        Triangulate(m, &ColourPainter::Triangle, &painter);
        return;
    }

    // The colour table in the target's space: components, then alpha, as bytes.
    const int count = TargetComponents(target);
    const int shadeCount = ComponentCount();
    int lookup[kTableSize][kMaxComponents + 1] = {};
    for (int i = 0; i < kTableSize; ++i) {
        double out[kMaxComponents] = {};
        if (m_ColorSpace != nullptr && target.m_ColorSpace != nullptr)
            m_ColorSpace->ConvertColor(m_Function[i], target.m_ColorSpace, out);
        for (int k = 0; k < count; ++k)
            lookup[i][k] = ToByte(out[k]);
        // The shade's alpha sits in the function entry right after its own components, at index
        // shadeCount. In the table it is stored at index count, after the target's components.
        lookup[i][count] = ToByte(m_Function[i][shadeCount]);
    }

    // The loop below reads this map as two bytes per pixel: the painted index, then its coverage.
    XPixelMapPtr indices(new XPixelMap(GetDeviceGray(), clip, nullptr));
    IndexPainter painter{indices.get(), clip};
    Triangulate(m, &IndexPainter::Triangle, &painter);

    XPixelMapPtr colours(new XPixelMap(target.m_ColorSpace, clip, nullptr));
    // The product is taken in 64 bits so that large clip areas cannot overflow int.
    const int64_t pixels = int64_t{indices->m_Width} * indices->m_Height;
    const uint8_t *in = indices->m_Samples;
    uint8_t *out = colours->m_Samples;
    for (int64_t p = 0; p < pixels; ++p, in += 2, out += count + 1) {
        const int *entry = lookup[in[0]];
        // The table alpha is combined with the painted coverage, and the components are then
        // scaled by that combined alpha.
        const int alpha = Mul255(entry[count], int{in[1]});
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<uint8_t>(Mul255(entry[k], alpha));
        out[count] = static_cast<uint8_t>(alpha);
    }
    colours->Paint(&target, 255);
}
