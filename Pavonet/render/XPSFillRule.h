// The fill rule the geometry readers report for a path.
#pragma once

enum class XPSFillRule { EvenOdd, NonZero };
