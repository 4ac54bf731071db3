#include "shade/XShade.h"

#include "XException.h"
#include "color/XColorSpace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

namespace {

// A number as printf's "%g" writes it, whatever the locale.
void AppendNumber(std::string &out, double value) {
    std::array<char, 32> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    out.append(buffer.data(), result.ptr);
}

void AppendList(std::string &out, const double *values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        AppendNumber(out, values[i]);
    }
}

} // namespace

XShade::XShade() = default;

XShade::~XShade() {
    if (m_ColorSpace)
        m_ColorSpace->Release();
}

void XShade::Release() {
    if (m_RefCount-- == 1)
        delete this;
}

void XShade::SetGeometry(double x0, double y0, double r0, double x1, double y1, double r1) {
    m_X0 = x0;
    m_Y0 = y0;
    m_R0 = r0;
    m_X1 = x1;
    m_Y1 = y1;
    m_R1 = r1;
}

void XShade::SetStops(const double *stops, int32_t count) {
    if (stops == nullptr || count <= 0) {
        m_Stops.reset();
        m_StopCount = 0;
        return;
    }
    const int64_t size = ComponentCount() + 2;
    m_Stops = std::make_unique<double[]>(static_cast<size_t>(count) * kStopSize);
    for (int64_t i = 0; i < count; ++i)
        std::copy_n(stops + i * size, size, m_Stops.get() + i * kStopSize);
    m_StopCount = count;
}

int32_t XShade::ComponentCount() const {
    return m_ColorSpace ? std::clamp(m_ColorSpace->m_NComponents, 0, kMaxComponents) : 0;
}

XRect XShade::Bounds(const XMatrix &ctm) const {
    if (!IsKnownType(m_Type))
        XThrow(kShadeUnknownType);
    // The empty box paints nothing under any matrix, though mapping its corners would give a point.
    if (m_BBox.IsEmpty())
        return XRect::Empty();
    const XMatrix m = XMatrix::Concat(m_Matrix, ctm);
    const XRect box = XRect::Transform(m, m_BBox);
    if (m_Type == kLinear || m_Type == kRadial)
        return box;
    struct Extent {
        XRect rect = XRect::Empty();
        bool started = false;
        void Add(const XShadeVertex &v) {
            if (!started)
                rect = {v.x, v.y, v.x, v.y};
            started = true;
            rect = {std::min(rect.x1, v.x), std::min(rect.y1, v.y), std::max(rect.x2, v.x),
                    std::max(rect.y2, v.y)};
        }
    } extent;
    Triangulate(
        m,
        [](void *user, const XShadeVertex &a, const XShadeVertex &b, const XShadeVertex &c) {
            auto &e = *static_cast<Extent *>(user);
            e.Add(a);
            e.Add(b);
            e.Add(c);
        },
        &extent);
    if (!extent.started)
        return XRect::Empty();
    return XRect::Intersect(box, extent.rect);
}

void XShade::Print() const {
    std::string text = "shading {\n";
    if (m_Type == kLinear)
        text += "\ttype linear\n";
    else if (m_Type == kRadial)
        text += "\ttype radial\n";
    else if (m_Type == 2)
        text += "\ttype mesh\n";
    const double box[] = {m_BBox.x1, m_BBox.y1, m_BBox.x2, m_BBox.y2};
    text += "\tbbox [";
    AppendList(text, box, 4);
    text += "]\n\tcolorspace ";
    text += m_ColorSpace == nullptr ? "none" : m_ColorSpace->GetName() ? m_ColorSpace->GetName() : "unnamed";
    const double matrix[] = {m_Matrix.a, m_Matrix.b, m_Matrix.c, m_Matrix.d, m_Matrix.e, m_Matrix.f};
    text += "\n\tmatrix [";
    AppendList(text, matrix, 6);
    text += "]\n";
    if (m_UseBackground) {
        text += "\tbackground [";
        AppendList(text, m_Background, ComponentCount());
        text += "]\n";
    }
    if (m_UseFunction)
        text += "\tfunction\n";
    text += "}\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}
