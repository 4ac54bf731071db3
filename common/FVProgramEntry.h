// Process-wide settings made once at the start of a program entry's main (the application, the benchmark
// harnesses). Libraries never call these.
#pragma once

#include <cstddef>

// glibc's malloc keeps up to this much freed memory at the top of the heap instead of giving it back to
// the system, so drawing that frees and allocates again does not fault the same pages in every time.
inline constexpr std::size_t kProgramMallocTrimThreshold = std::size_t(256) << 20;
// Blocks from this size on are mapped on their own and given back when freed; smaller ones come from
// the heap. Fixed, so glibc does not raise it by itself as large blocks are freed.
inline constexpr std::size_t kProgramMallocMmapThreshold = std::size_t(32) << 20;

// Sets both malloc thresholds; false when glibc refused one.
bool SetProgramMallocThresholds();

// A program entry that writes PDFs through cairo also links the target fv_fixed_printf
// (entry/FixedNotationPrintf.cpp): its snprintf takes the place of libc's in the whole process.

// The stop signals, SIGINT, SIGTERM, SIGHUP (the terminal closed) and SIGQUIT alike, only raise a flag that
// the program polls to cancel its work and end the normal way, so its temporary files go with it, and call
// `onStop` (from the signal handler: it may only do what a handler may) where given; a second signal of the
// same kind ends the process at once. SIGHUP and SIGQUIT stay ignored where the program was started so
// (nohup, a shell's background job). SIGPIPE is ignored: a write to a pipe without a reader fails with
// EPIPE, and a closed standard output never kills a run. May be called again, e.g. after a library has reset
// the handlers.
void CatchStopSignals(void (*onStop)() = nullptr);
// True once a stop signal arrived after CatchStopSignals.
bool StopSignalReceived();

// A file-size limit (ulimit -f) reached by a write makes that write fail with EFBIG ("File too large") rather
// than end the process by SIGXFSZ: the program fails as on a full disk, saying why, and what it would have
// replaced stays. May be called again, e.g. after a library has reset the handlers.
void CatchFileSizeLimit();
// True once a write of the process reached the file-size limit after CatchFileSizeLimit.
bool FileSizeLimitReached();
