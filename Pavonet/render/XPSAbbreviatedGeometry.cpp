#include "package/XPSPackageInternal.h"
#include "render/XPSRenderInternal.h"

#include "XException.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>

namespace {

// Token positions kept on the stack; longer texts take theirs from the heap.
constexpr size_t kStackTokens = 512;

// What a byte is to the tokenizer.
enum ByteKind : uint8_t {
    kSeparator,
    kLetter,
    // "e" and "E": a letter at the start of a token, part of a number inside one.
    kExponent,
    // A digit, "+", "-" or ".": starts a number token.
    kNumberStart,
};

constexpr auto kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (int c = 'A'; c <= 'Z'; ++c)
        kinds[size_t(c)] = kinds[size_t(c - 'A' + 'a')] = kLetter;
    kinds['e'] = kinds['E'] = kExponent;
    for (int c = '0'; c <= '9'; ++c)
        kinds[size_t(c)] = kNumberStart;
    kinds['+'] = kinds['-'] = kinds['.'] = kNumberStart;
    return kinds;
}();

ByteKind KindOf(char c) {
    return kByteKinds[static_cast<unsigned char>(c)];
}

// Whether a token is a number (and so repeats the current command) rather than a command letter.
bool StartsNumber(char c) {
    return KindOf(c) == kNumberStart;
}

// Numbers each command reads; 0 for Z and for letters that are no command.
int Arity(char command) {
    switch (command) {
    case 'F':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
        return 1;
    case 'M':
    case 'm':
    case 'L':
    case 'l':
        return 2;
    case 'Q':
    case 'q':
    case 'S':
    case 's':
        return 4;
    case 'C':
    case 'c':
        return 6;
    case 'A':
    case 'a':
        return 7;
    default:
        return 0;
    }
}

bool AllFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

class AbbreviatedParser {
public:
    AbbreviatedParser(std::string_view text, const uint32_t *tokens, uint32_t count, XPath &path)
        : m_Begin(text.data()), m_End(text.data() + text.size()), m_Tokens(tokens), m_Count(count),
          m_Path(path) {}

    void Run(XPSFillRule &fillRule);

private:
    const char *Token(uint32_t k) const { return m_Begin + m_Tokens[k]; }
    double Number(uint32_t k) const {
        double value;
        ReadXPSNumber(Token(k), m_End, value);
        return value;
    }
    long long Integer(uint32_t k) const { return ReadXPSInteger(Token(k), m_End); }
    // Runs `command` with the numbers at token `k`; returns whether it drew a curve whose second control
    // point the next smooth curve reflects.
    bool Execute(char command, uint32_t k, XPSFillRule &fillRule);

    const char *m_Begin;
    const char *m_End;
    const uint32_t *m_Tokens;
    uint32_t m_Count;
    XPath &m_Path;
    // End point minus second control point of the last curve.
    XPoint m_Reflection{0, 0};
};

void AbbreviatedParser::Run(XPSFillRule &fillRule) {
    char command = 0;
    uint32_t k = 0;
    while (k < m_Count) {
        if (!StartsNumber(*Token(k))) {
            command = *Token(k);
            ++k;
        } else if (Arity(command) == 0) {
            // A number that no command takes: skipping it keeps the loop moving.
            ++k;
            continue;
        }
        const int arity = Arity(command);
        if (m_Count - k < uint32_t(arity))
            break;
        if (!Execute(command, k, fillRule))
            m_Reflection = XPoint(0, 0);
        k += uint32_t(arity);
    }
}

bool AbbreviatedParser::Execute(char command, uint32_t k, XPSFillRule &fillRule) {
    const XPoint cp = m_Path.GetCurrentPoint();
    const bool relative = command >= 'a' && command <= 'z';
    const double ox = relative ? cp.x : 0, oy = relative ? cp.y : 0;
    const auto x = [&](uint32_t i) { return Number(k + i) + ox; };
    const auto y = [&](uint32_t i) { return Number(k + i) + oy; };
    switch (command) {
    case 'F':
        fillRule = Integer(k) != 0 ? XPSFillRule::NonZero : XPSFillRule::EvenOdd;
        return false;
    case 'M':
    case 'm': {
        const double px = x(0), py = y(1);
        if (AllFinite({px, py}))
            m_Path.MoveTo(px, py);
        return false;
    }
    case 'L':
    case 'l': {
        const double px = x(0), py = y(1);
        if (AllFinite({px, py}))
            m_Path.LineTo(px, py);
        return false;
    }
    case 'H':
    case 'h': {
        const double px = x(0);
        if (AllFinite({px}))
            m_Path.LineTo(px, cp.y);
        return false;
    }
    case 'V':
    case 'v': {
        const double py = y(0);
        if (AllFinite({py}))
            m_Path.LineTo(cp.x, py);
        return false;
    }
    case 'C':
    case 'c':
    case 'S':
    case 's': {
        const bool smooth = command == 'S' || command == 's';
        const uint32_t i = smooth ? 0 : 2;
        const double x1 = smooth ? cp.x + m_Reflection.x : x(0);
        const double y1 = smooth ? cp.y + m_Reflection.y : y(1);
        const double x2 = x(i), y2 = y(i + 1), x3 = x(i + 2), y3 = y(i + 3);
        if (!AllFinite({x1, y1, x2, y2, x3, y3, x3 - x2, y3 - y2}))
            return false;
        m_Path.CurveTo(x1, y1, x2, y2, x3, y3);
        m_Reflection = XPoint(x3 - x2, y3 - y2);
        return true;
    }
    case 'Q':
    case 'q': {
        const double qx = x(0), qy = y(1), x3 = x(2), y3 = y(3);
        const double x1 = (cp.x + 2 * qx) / 3, y1 = (cp.y + 2 * qy) / 3;
        const double x2 = (2 * qx + x3) / 3, y2 = (2 * qy + y3) / 3;
        if (AllFinite({x1, y1, x2, y2, x3, y3}))
            m_Path.CurveTo(x1, y1, x2, y2, x3, y3);
        return false;
    }
    case 'A':
    case 'a': {
        const double rx = Number(k), ry = Number(k + 1), angle = Number(k + 2);
        const bool large = Integer(k + 3) != 0, sweep = Integer(k + 4) != 0;
        const double px = x(5), py = y(6);
        if (AllFinite({px, py}))
            m_Path.ArcTo(large, sweep, rx, ry, angle, px, py);
        return false;
    }
    case 'Z':
    case 'z':
        m_Path.ClosePath();
        return false;
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<XPath> ParseAbbreviatedGeometry(std::string_view text, XPSFillRule &fillRule) {
    // One token position per byte of text, plus one; offsets are 32-bit. The positions of a typical
    // path's text fit on the stack.
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        return nullptr;
    uint32_t stackTokens[kStackTokens];
    std::unique_ptr<uint32_t[]> heapTokens;
    uint32_t *tokens = stackTokens;
    if (text.size() + 1 > kStackTokens) {
        heapTokens.reset(new (std::nothrow) uint32_t[text.size() + 1]);
        if (!heapTokens)
            return nullptr;
        tokens = heapTokens.get();
    }
    uint32_t count = 0;
    const uint32_t size = uint32_t(text.size());
    for (uint32_t i = 0; i < size;) {
        const ByteKind kind = KindOf(text[i]);
        if (kind == kSeparator) {
            ++i;
            continue;
        }
        tokens[count++] = i++;
        if (kind == kNumberStart)
            while (i < size && KindOf(text[i]) >= kExponent)
                ++i;
    }
    auto path = std::make_unique<XPath>();
    try {
        AbbreviatedParser(text, tokens, count, *path).Run(fillRule);
    } catch (const XException &e) {
        if (e.code != kAllocationFailed)
            throw;
        return nullptr;
    }
    return path;
}
