// Dropping references to cairo surfaces and patterns without letting cairo crash for want of memory.
//
// A PDF surface keeps a snapshot of every image surface it draws, attached to that image. When the image's
// last reference goes, cairo 1.16 copies its pixels into each snapshot still attached, even after the PDF
// is finished; when that copy cannot be allocated, cairo goes on with an error surface in its place and
// crashes. So before the last reference to an image surface goes, a block of the copy's size is taken and
// given back; when none can be had, the surface is kept and released by a later call that finds the memory
// (a later conversion in the same process), or stays until the process ends.
#pragma once

#include <cairo.h>

#include <cstddef>

// Drops one reference to `surface` (null does nothing).
void XReleaseCairoSurface(cairo_surface_t *surface);

// Drops one reference to `pattern`; a surface pattern's surface, when the pattern held its last
// reference, goes through XReleaseCairoSurface.
void XReleaseCairoPattern(cairo_pattern_t *pattern);

// How many image surfaces are kept for want of memory.
size_t XCairoSurfacesKeptForMemory();
