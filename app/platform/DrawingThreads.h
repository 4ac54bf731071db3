// Qt's raster painting splits large fills, scalings and image conversions over a thread pool (the global one;
// from Qt 6.6 one of the GUI's own) and waits for the parts, and its session bus (which the X platform's
// accessibility bridge reaches at the first window) waits for a thread of its own: a thread the system
// refuses (a limit on the user's processes) leaves the program waiting for good. Under such a limit both are
// given their threads at once, while the system grants them, and keep them: the global pool one thread, so
// that painting never asks the system for another, and the GUI's own pool is turned off, its work done on
// the painting thread.
#pragma once

// False when the system refuses a thread Qt needs now: then nothing can be shown. Under a limit on the
// user's processes (or when `limited`), the global pool keeps the one thread it makes here, the GUI's own
// pool is turned off (before Qt first reaches for it: call this before anything is painted), and on a display
// the session bus's thread is started.
bool PrepareDrawingThreads();
bool PrepareDrawingThreads(bool limited);
