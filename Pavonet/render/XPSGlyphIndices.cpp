/*
 * Reads the pieces of a Glyphs "Indices" string. Each reader moves the pointer past what it
 * consumed and returns it unchanged when nothing matches, so callers can tell that nothing was
 * read.
 */
#include "render/XPSRenderInternal.h"

#include "package/XPSPackageInternal.h"

#include <cmath>
#include <limits>

namespace {

// Reads a number run; `read` tells whether it gave a value.
const char *ReadNumber(const char *text, double &value, bool &read) {
    // NaN marks that no value was read, since ParseNumberText leaves the number alone for an empty
    // or overflowing run.
    double number = std::numeric_limits<double>::quiet_NaN();
    text = ParseNumberText(text, number);
    read = !std::isnan(number);
    if (read)
        value = number;
    return text;
}

} // namespace

const char *ParseIndicesCluster(const char *text, XPSGlyphCluster &cluster) {
    if (*text != '(')
        return text;
    ++text;
    text = ParseIndicesNumber(text, cluster.codeUnits);
    if (*text == ':')
        text = ParseIndicesNumber(text + 1, cluster.glyphs);
    if (*text == ')')
        ++text;
    // For example "(2:1)" gives 2 code units and 1 glyph, "(3)" keeps the glyph count it already
    // had, and "(0:0)" becomes 1 and 1.
    if (cluster.codeUnits < 1)
        cluster.codeUnits = 1;
    if (cluster.glyphs < 1)
        cluster.glyphs = 1;
    return text;
}

const char *ParseIndicesAdvance(const char *text, bool rightToLeft, XPSGlyphPlacement &placement) {
    if (*text == ',') {
        double advance = 0;
        bool read = false;
        text = ReadNumber(text + 1, advance, read);
        if (read)
            placement.advance = rightToLeft ? -advance : advance;
        if (*text == ',') {
            text = ParseNumberText(text + 1, placement.u);
            if (*text == ',')
                text = ParseNumberText(text + 1, placement.v);
        }
    }
    if (*text == ';')
        ++text;
    return text;
}

const char *ParseIndicesNumber(const char *text, int32_t &value) {
    if (!IsXPSDigit(*text))
        return text;
    uint64_t number = 0;
    text = ParseDecimal(text, number);
    constexpr auto kMax = uint64_t(std::numeric_limits<int32_t>::max());
    // For example "4294967296" stores 2147483647.
    value = number > kMax ? std::numeric_limits<int32_t>::max() : int32_t(number);
    return text;
}

int32_t CountXPSCommas(const char *text) {
    int32_t count = 0;
    for (; *text; ++text)
        if (*text == ',' && count < std::numeric_limits<int32_t>::max())
            ++count;
    return count;
}
