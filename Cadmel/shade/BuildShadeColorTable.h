// Fills a shade's colour table from gradient stops, so that devices painting by parameter find the
// colour at every t.
#pragma once

#include <cstdint>

class XShade;

// Entry i of the table becomes the colour at t = i / 255, interpolated linearly (components and alpha)
// between the two stops whose offsets enclose t; below the first offset the first stop's colour, from
// the last offset on the last stop's. Each stop is its offset, the shade's ComponentCount() components
// and alpha. Stops are taken in offset order, those sharing an offset in the order given (at that
// offset the last of them counts); stops whose offset is not finite are left out, and values are held
// to 0 to 1. Without stops every entry is transparent. Sets m_UseFunction to 1.
void BuildShadeColorTable(XShade &shade, const double *stops, int32_t count);
