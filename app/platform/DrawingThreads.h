// Qt's raster painting splits large fills, scalings and image conversions over its global thread pool and
// waits for the parts, and its session bus (which the X platform's accessibility bridge reaches at the first
// window) waits for a thread of its own: a thread the system refuses (a limit on the user's processes) leaves
// the program waiting for good. Under such a limit both are given their threads at once, while the system
// grants them, and keep them: the pool one thread, so that painting never asks the system for another.
#pragma once

// False when the system refuses a thread Qt needs now: then nothing can be shown. Under a limit on the
// user's processes (or when `limited`), the pool keeps the one thread it makes here, and on a display the
// session bus's thread is started.
bool PrepareDrawingThreads();
bool PrepareDrawingThreads(bool limited);
