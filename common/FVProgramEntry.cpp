#include "FVProgramEntry.h"

#include <malloc.h>

bool SetProgramMallocThresholds() {
    const bool trim = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kProgramMallocTrimThreshold)) == 1;
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kProgramMallocMmapThreshold)) == 1;
    return trim && mapped;
}
