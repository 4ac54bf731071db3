#include "XDrawingBalanceChecker.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

enum class Level { Clip, Mask, Group, Tile, State };

struct OpenLevel {
    Level level;
    std::string_view opener;
    size_t line;
    // Masks only: EndMask has come, the masked content is being drawn.
    bool maskEnded;
};

constexpr std::array kClipOpeners{std::string_view("ClipPath"), std::string_view("ClipStrokePath"),
                                  std::string_view("ClipText"), std::string_view("ClipStrokeText"),
                                  std::string_view("ClipImageMask")};
constexpr std::array kDrawingOps{
    std::string_view("FillPath"),   std::string_view("StrokePath"),         std::string_view("FillText"),
    std::string_view("StrokeText"), std::string_view("IgnoreText"),         std::string_view("FillShade"),
    std::string_view("FillImage"),  std::string_view("FillImageMask"),      std::string_view("ConcatMatrix"),
    std::string_view("SetMatrix"),  std::string_view("AddNamedDestination")};

template <size_t N> bool Contains(const std::array<std::string_view, N> &names, std::string_view name) {
    for (std::string_view n : names)
        if (n == name)
            return true;
    return false;
}

std::string Describe(const OpenLevel &open) {
    return std::string(open.opener) + " at line " + std::to_string(open.line);
}

class Walk {
public:
    explicit Walk(XDrawingBalanceChecker::MaskEnd maskEnd) : m_MaskEnd(maskEnd) {}

    // Applies one operation; returns false with m_Message set at a fault.
    bool Step(std::string_view op, size_t line) {
        m_Line = line;
        if (Contains(kClipOpeners, op))
            return Open(Level::Clip, op);
        if (op == "BeginMask")
            return Open(Level::Mask, op);
        if (op == "BeginGroup")
            return Open(Level::Group, op);
        if (op == "BeginTile")
            return Open(Level::Tile, op);
        if (op == "SaveState")
            return Open(Level::State, op);
        if (op == "PopClip")
            return PopClip();
        if (op == "EndMask")
            return EndMask();
        if (op == "PopMask")
            return PopMask();
        if (op == "EndGroup")
            return Close(Level::Group, op);
        if (op == "EndTile")
            return Close(Level::Tile, op);
        if (op == "RestoreState")
            return Close(Level::State, op);
        if (op == "PageEnd")
            return AllClosed("end of page at line " + std::to_string(line));
        if (Contains(kDrawingOps, op))
            return true;
        return Fail("line " + std::to_string(line) + ": unknown operation \"" + std::string(op) + "\"");
    }

    bool AllClosed(const std::string &where) {
        if (m_Stack.empty())
            return true;
        std::string message = where + ": still open: ";
        for (size_t i = 0; i < m_Stack.size(); ++i) {
            if (i > 0)
                message += ", ";
            message += Describe(m_Stack[i]);
        }
        return Fail(message);
    }

    const std::string &GetMessage() const { return m_Message; }

private:
    bool Open(Level level, std::string_view op) {
        m_Stack.push_back({level, op, m_Line, false});
        return true;
    }

    bool PopClip() {
        if (!m_Stack.empty() && m_Stack.back().level == Level::Mask && m_Stack.back().maskEnded &&
            m_MaskEnd == XDrawingBalanceChecker::MaskEnd::PopClip) {
            m_Stack.pop_back();
            return true;
        }
        return Close(Level::Clip, "PopClip");
    }

    bool EndMask() {
        if (!CheckInnermost(Level::Mask, "EndMask"))
            return false;
        if (m_Stack.back().maskEnded)
            return Fail(Here() + "EndMask again for " + Describe(m_Stack.back()));
        m_Stack.back().maskEnded = true;
        return true;
    }

    bool PopMask() {
        if (m_MaskEnd == XDrawingBalanceChecker::MaskEnd::PopClip)
            return Fail(Here() + "PopMask, but masks end with PopClip here");
        if (!CheckInnermost(Level::Mask, "PopMask"))
            return false;
        if (!m_Stack.back().maskEnded)
            return Fail(Here() + "PopMask before EndMask of " + Describe(m_Stack.back()));
        m_Stack.pop_back();
        return true;
    }

    bool Close(Level level, std::string_view op) {
        if (!CheckInnermost(level, op))
            return false;
        m_Stack.pop_back();
        return true;
    }

    bool CheckInnermost(Level level, std::string_view op) {
        if (m_Stack.empty())
            return Fail(Here() + std::string(op) + ", but nothing is open");
        if (m_Stack.back().level != level)
            return Fail(Here() + std::string(op) + ", but the innermost open level is " +
                        Describe(m_Stack.back()));
        return true;
    }

    std::string Here() const { return "line " + std::to_string(m_Line) + ": "; }

    bool Fail(std::string message) {
        m_Message = std::move(message);
        return false;
    }

    XDrawingBalanceChecker::MaskEnd m_MaskEnd;
    std::vector<OpenLevel> m_Stack;
    size_t m_Line = 0;
    std::string m_Message;
};

} // namespace

XDrawingBalance XDrawingBalanceChecker::Check(std::span<const std::string> log, MaskEnd maskEnd) {
    Walk walk(maskEnd);
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string_view line = log[i];
        if (!walk.Step(line.substr(0, line.find(' ')), i + 1))
            return {false, walk.GetMessage()};
    }
    if (!walk.AllClosed("end of log"))
        return {false, walk.GetMessage()};
    return {};
}
