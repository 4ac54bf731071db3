// The mesh kinds of shades (free-form and lattice triangles, Coons and tensor patches), read from
// their decoded vertex data.
#pragma once

class XShade;
class XShadeEmitter;
class XStream;

// Emits the triangles of `shade`'s mesh read from `stream` until it is exhausted. Throws
// kShadeBadParameters for bit widths outside 1 to 32 or fewer than 2 lattice vertices per row, and
// kAllocationFailed for a lattice row beyond the pixel budget.
void TriangulateMeshStream(const XShade &shade, XStream &stream, XShadeEmitter &emitter);
