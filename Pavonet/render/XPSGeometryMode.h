// How the geometry readers treat figures and segments: for filling or for stroking.
#pragma once

// Fill mode leaves out figures that are not filled; stroke mode keeps every figure and turns segments that
// are not stroked into moves.
enum class XPSGeometryMode { Fill, Stroke };
