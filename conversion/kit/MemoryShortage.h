// A record, for the whole process, of conversions that ended for want of memory, so that a caller whose
// conversion failed can name that cause.
#pragma once

#include <cstdint>

// Counts one conversion ended by a failed allocation.
void NoteMemoryShortage();

// How many conversions have ended for want of memory so far.
uint64_t MemoryShortages();
