#include "XRecordingDrawingContext.h"

#include "color/XColorSpace.h"
#include "font/XText.h"
#include "geometry/XMatrix.h"
#include "geometry/XPath.h"
#include "geometry/XPoint.h"
#include "geometry/XRect.h"
#include "geometry/XStrokeState.h"
#include "shade/XShade.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

void AppendNumber(std::string &out, double value) {
    // Wide enough for the largest double in fixed notation.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, XRecordingDrawingContext::kDecimals);
    std::string_view text(buffer.data(), result.ptr - buffer.data());
    if (text.find('.') != std::string_view::npos) {
        text = text.substr(0, text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.remove_suffix(1);
    }
    if (text == "-0")
        text = "0";
    out += text;
}

void AppendHex(std::string &out, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

// Builds one log line: the operation's name followed by " key=value" items.
class LogLine {
public:
    explicit LogLine(std::string_view op) : m_Text(op) {}

    LogLine &Number(std::string_view key, double value) {
        Key(key);
        AppendNumber(m_Text, value);
        return *this;
    }
    LogLine &Integer(std::string_view key, int64_t value) {
        Key(key);
        m_Text += std::to_string(value);
        return *this;
    }
    LogLine &List(std::string_view key, std::span<const double> values) {
        Key(key);
        AppendList(values);
        return *this;
    }
    LogLine &Matrix(std::string_view key, const XMatrix &m) {
        const std::array values{m.a, m.b, m.c, m.d, m.e, m.f};
        return List(key, values);
    }
    LogLine &Rect(std::string_view key, const XRect &r) {
        const std::array values{r.x1, r.y1, r.x2, r.y2};
        return List(key, values);
    }
    LogLine &Rect(std::string_view key, const XRect *r) {
        if (r)
            return Rect(key, *r);
        Key(key);
        m_Text += "none";
        return *this;
    }
    LogLine &ColorSpace(const XColorSpace *colorSpace) {
        Key("cs");
        if (!colorSpace)
            m_Text += "none";
        else if (colorSpace->GetName())
            m_Text += colorSpace->GetName();
        else if (colorSpace->m_Kind == XColorSpace::kKindICCBased)
            m_Text += "ICCBased";
        else
            m_Text += "kind" + std::to_string(colorSpace->m_Kind);
        return *this;
    }
    LogLine &Color(const XColorSpace &colorSpace, std::span<const double> color, double alpha) {
        return ColorSpace(&colorSpace).List("color", color).Number("alpha", alpha);
    }
    LogLine &Stroke(const XStrokeState &stroke) {
        Key("caps");
        m_Text += '[' + std::to_string(stroke.m_StartCap) + ' ' + std::to_string(stroke.m_EndCap) + ' ' +
                  std::to_string(stroke.m_DashCap) + ']';
        Integer("join", stroke.m_LineJoin);
        Number("width", stroke.m_LineWidth);
        Number("miter", stroke.m_MiterLimit);
        const size_t dashCount = stroke.m_DashArray ? size_t(std::max(stroke.m_DashCount, 0)) : 0;
        List("dashes", std::span<const double>(stroke.m_DashArray.get(), dashCount));
        return Number("phase", stroke.m_DashPhase);
    }
    LogLine &Path(const XPath &path) {
        Key("path");
        const XPathItem *items = path.GetItems();
        const int32_t length = path.GetLength();
        bool first = true;
        for (int32_t i = 0; i < length;) {
            const int32_t command = items[i++].command;
            int32_t coords = 0;
            if (!first)
                m_Text += ' ';
            first = false;
            switch (command) {
            case XPath::kMoveTo:
                m_Text += 'M';
                coords = 2;
                break;
            case XPath::kLineTo:
                m_Text += 'L';
                coords = 2;
                break;
            case XPath::kCurveTo:
                m_Text += 'C';
                coords = 6;
                break;
            case XPath::kClosePath:
                m_Text += 'Z';
                break;
            default:
                m_Text += '?' + std::to_string(command);
                return *this;
            }
            for (int32_t k = 0; k < coords && i < length; ++k, ++i) {
                m_Text += ' ';
                AppendNumber(m_Text, items[i].coord);
            }
        }
        return *this;
    }
    LogLine &Text(const XText &run) {
        Number("size", run.m_FontSize);
        Integer("sideways", run.m_Sideways);
        Matrix("matrix", run.m_TextMatrix);
        Matrix("orientation", run.m_OrientationMatrix);
        Key("glyphs");
        const XTextItem *items = run.GetItems();
        for (int32_t i = 0; i < run.GetCount(); ++i) {
            if (i > 0)
                m_Text += ' ';
            m_Text += std::to_string(items[i].glyph);
            m_Text += ':';
            if (items[i].unicode >= 0 && items[i].unicode <= 0x10FFFF) {
                m_Text += "U+";
                const auto unicode = uint32_t(items[i].unicode);
                AppendHex(m_Text, unicode, unicode > 0xFFFFF ? 6 : unicode > 0xFFFF ? 5 : 4);
            } else {
                m_Text += std::to_string(items[i].unicode);
            }
            m_Text += '@';
            AppendNumber(m_Text, items[i].x);
            m_Text += ',';
            AppendNumber(m_Text, items[i].y);
        }
        return *this;
    }
    LogLine &Name(std::string_view key, const char *name, size_t length) {
        Key(key);
        m_Text += '"';
        for (size_t i = 0; name && i < length; ++i) {
            const auto byte = static_cast<unsigned char>(name[i]);
            if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
                m_Text += "\\x";
                AppendHex(m_Text, byte, 2);
            } else {
                m_Text += char(byte);
            }
        }
        m_Text += '"';
        return *this;
    }

    std::string Take() { return std::move(m_Text); }

private:
    void Key(std::string_view key) {
        m_Text += ' ';
        m_Text += key;
        m_Text += '=';
    }
    void AppendList(std::span<const double> values) {
        m_Text += '[';
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                m_Text += ' ';
            AppendNumber(m_Text, values[i]);
        }
        m_Text += ']';
    }

    std::string m_Text;
};

} // namespace

void XRecordingDrawingContext::ClipPath(const XPath &path, const XRect *scissor, bool evenOdd,
                                        const XMatrix &ctm) {
    m_Log.push_back(LogLine("ClipPath")
                        .Rect("scissor", scissor)
                        .Integer("evenodd", evenOdd)
                        .Matrix("ctm", ctm)
                        .Path(path)
                        .Take());
}

void XRecordingDrawingContext::FillPath(const XPath &path, bool evenOdd, const XMatrix &ctm,
                                        const XColorSpace &colorSpace, std::span<const double> color,
                                        double alpha) {
    m_Log.push_back(LogLine("FillPath")
                        .Integer("evenodd", evenOdd)
                        .Matrix("ctm", ctm)
                        .Color(colorSpace, color, alpha)
                        .Path(path)
                        .Take());
}

void XRecordingDrawingContext::StrokePath(const XPath &path, const XStrokeState &stroke, const XMatrix &ctm,
                                          const XColorSpace &colorSpace, std::span<const double> color,
                                          double alpha) {
    m_Log.push_back(LogLine("StrokePath")
                        .Stroke(stroke)
                        .Matrix("ctm", ctm)
                        .Color(colorSpace, color, alpha)
                        .Path(path)
                        .Take());
}

void XRecordingDrawingContext::ClipStrokePath(const XPath &path, const XRect *scissor,
                                              const XStrokeState &stroke, const XMatrix &ctm) {
    m_Log.push_back(LogLine("ClipStrokePath")
                        .Rect("scissor", scissor)
                        .Stroke(stroke)
                        .Matrix("ctm", ctm)
                        .Path(path)
                        .Take());
}

void XRecordingDrawingContext::FillText(const XText &run, const XMatrix &ctm, const XColorSpace &colorSpace,
                                        std::span<const double> color, double alpha) {
    m_Log.push_back(LogLine("FillText").Matrix("ctm", ctm).Color(colorSpace, color, alpha).Text(run).Take());
}

void XRecordingDrawingContext::StrokeText(const XText &run, const XStrokeState &stroke, const XMatrix &ctm,
                                          const XColorSpace &colorSpace, std::span<const double> color,
                                          double alpha) {
    m_Log.push_back(LogLine("StrokeText")
                        .Stroke(stroke)
                        .Matrix("ctm", ctm)
                        .Color(colorSpace, color, alpha)
                        .Text(run)
                        .Take());
}

void XRecordingDrawingContext::ClipText(const XText &run, const XMatrix &ctm, int32_t accumulate) {
    m_Log.push_back(
        LogLine("ClipText").Matrix("ctm", ctm).Integer("accumulate", accumulate).Text(run).Take());
}

void XRecordingDrawingContext::ClipStrokeText(const XText &run, const XStrokeState &stroke,
                                              const XMatrix &ctm) {
    m_Log.push_back(LogLine("ClipStrokeText").Stroke(stroke).Matrix("ctm", ctm).Text(run).Take());
}

void XRecordingDrawingContext::IgnoreText(const XText &run, const XMatrix &ctm) {
    m_Log.push_back(LogLine("IgnoreText").Matrix("ctm", ctm).Text(run).Take());
}

void XRecordingDrawingContext::FillShade(const XShade &shade, const XMatrix &ctm, int32_t stroke,
                                         double alpha) {
    LogLine line("FillShade");
    line.Integer("type", shade.m_Type).Matrix("matrix", shade.m_Matrix).Integer("stops", shade.m_StopCount);
    if (shade.m_Stops && shade.m_StopCount > 0) {
        const size_t values = size_t(shade.ComponentCount()) + 2;
        line.List("first", std::span<const double>(shade.Stop(0), values))
            .List("last", std::span<const double>(shade.Stop(shade.m_StopCount - 1), values));
    }
    m_Log.push_back(line.Matrix("ctm", ctm).Integer("stroke", stroke).Number("alpha", alpha).Take());
}

void XRecordingDrawingContext::FillImage(XImage &, const XMatrix &ctm, int32_t reserved, double alpha) {
    m_Log.push_back(
        LogLine("FillImage").Matrix("ctm", ctm).Integer("reserved", reserved).Number("alpha", alpha).Take());
}

void XRecordingDrawingContext::ClipImageMask(XImage &, const XRect &scissor, const XMatrix &ctm) {
    m_Log.push_back(LogLine("ClipImageMask").Rect("scissor", scissor).Matrix("ctm", ctm).Take());
}

void XRecordingDrawingContext::BeginMask(const XRect &bounds, bool luminosity, const XColorSpace *colorSpace,
                                         std::span<const double> backdrop, int32_t kind) {
    m_Log.push_back(LogLine("BeginMask")
                        .Rect("bounds", bounds)
                        .Integer("luminosity", luminosity)
                        .ColorSpace(colorSpace)
                        .List("backdrop", backdrop)
                        .Integer("kind", kind)
                        .Take());
}

void XRecordingDrawingContext::PopClip() {
    m_Log.emplace_back("PopClip");
}

void XRecordingDrawingContext::FillImageMask(XImage &, const XMatrix &ctm, const XColorSpace &colorSpace,
                                             std::span<const double> color, double alpha) {
    m_Log.push_back(LogLine("FillImageMask").Matrix("ctm", ctm).Color(colorSpace, color, alpha).Take());
}

void XRecordingDrawingContext::EndMask() {
    m_Log.emplace_back("EndMask");
}

void XRecordingDrawingContext::BeginGroup(const XRect &bounds, int32_t reserved1, int32_t reserved2,
                                          int32_t blendMode, double alpha) {
    m_Log.push_back(LogLine("BeginGroup")
                        .Rect("bounds", bounds)
                        .Integer("reserved1", reserved1)
                        .Integer("reserved2", reserved2)
                        .Integer("blend", blendMode)
                        .Number("alpha", alpha)
                        .Take());
}

void XRecordingDrawingContext::EndGroup() {
    m_Log.emplace_back("EndGroup");
}

void XRecordingDrawingContext::BeginTile(const XRect &area, const XRect &view, const XMatrix &ctm,
                                         const XMatrix &tileMatrix, int32_t mode, double xStep, double yStep,
                                         int32_t imageTile, int32_t stroke) {
    m_Log.push_back(LogLine("BeginTile")
                        .Rect("area", area)
                        .Rect("view", view)
                        .Matrix("ctm", ctm)
                        .Matrix("tile", tileMatrix)
                        .Integer("mode", mode)
                        .Number("xstep", xStep)
                        .Number("ystep", yStep)
                        .Integer("imagetile", imageTile)
                        .Integer("stroke", stroke)
                        .Take());
}

void XRecordingDrawingContext::EndTile() {
    m_Log.emplace_back("EndTile");
}

void XRecordingDrawingContext::SaveState() {
    m_Log.emplace_back("SaveState");
}

void XRecordingDrawingContext::RestoreState() {
    m_Log.emplace_back("RestoreState");
}

void XRecordingDrawingContext::PopMask() {
    m_Log.emplace_back("PopMask");
}

void *XRecordingDrawingContext::AddNamedDestination(const char *name, size_t length, int32_t pageIndex,
                                                    const XPoint &point) {
    const std::array values{point.x, point.y};
    m_Log.push_back(LogLine("AddNamedDestination")
                        .Name("name", name, length)
                        .Integer("page", pageIndex)
                        .List("point", values)
                        .Take());
    return nullptr;
}

void XRecordingDrawingContext::ConcatMatrix(const XMatrix &m) {
    m_Log.push_back(LogLine("ConcatMatrix").Matrix("m", m).Take());
}

void XRecordingDrawingContext::SetMatrix(const XMatrix &m) {
    m_Log.push_back(LogLine("SetMatrix").Matrix("m", m).Take());
}

void XRecordingDrawingContext::MarkPageEnd() {
    m_Log.emplace_back("PageEnd");
}

std::string XRecordingDrawingContext::GetJoinedLog() const {
    std::string joined;
    for (const std::string &line : m_Log) {
        joined += line;
        joined += '\n';
    }
    return joined;
}

XDrawingBalance XRecordingDrawingContext::CheckBalance(XDrawingBalanceChecker::MaskEnd maskEnd) const {
    return XDrawingBalanceChecker::Check(m_Log, maskEnd);
}

std::string XRecordingDrawingContext::FormatNumber(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}
