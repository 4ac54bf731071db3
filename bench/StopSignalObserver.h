// The harnesses' progress target: the conversion is cancelled once SIGINT or SIGTERM arrived
// (CatchStopSignals), so it ends the normal way and its temporary files go with it.
#pragma once

#include "FVProgramEntry.h"
#include "kit/ImageConversion.h"
#include "stream/OutputCopy.h"

// Stop signals cancel the run, and end the wait for room of an output being copied into a pipe, whichever
// thread the signal reaches.
inline void CatchHarnessStopSignals() {
    CatchStopSignals(EndOutputWaits);
}

class StopSignalObserver : public ProgressTarget {
public:
    bool IsConversionCancelled() override { return StopSignalReceived(); }
    ProgressCallbackInfo Callback() { return {this, nullptr}; }
};

// The result word of a run that a stop signal may have cancelled: "cancelled" once one arrived, whatever
// the conversion gave, else "ok" or "failed".
inline const char *ResultOfRun(bool succeeded) {
    return StopSignalReceived() ? "cancelled" : succeeded ? "ok" : "failed";
}
