// Qt's raster painting splits large fills, scalings and image conversions over its global thread pool and
// waits for the parts: a pool thread the system refuses (a limit on the user's processes) leaves the
// painting waiting for good. Under such a limit the pool is given one thread, made at once and kept, so that
// painting never asks the system for another.
#pragma once

// False when the system refuses any new thread now: then nothing can be drawn. Under a limit on the user's
// processes (or when `limited`), the pool keeps the one thread it makes here.
bool PrepareDrawingThreads();
bool PrepareDrawingThreads(bool limited);
