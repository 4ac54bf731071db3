// A progress target for the kit's converters in tests: records the status codes it is sent and asks to
// cancel once a given number of them arrived.
#pragma once

#include "kit/ImageConversion.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class StatusRecorder : public ProgressTarget {
public:
    // Never cancels when `cancelAfter` is 0.
    explicit StatusRecorder(size_t cancelAfter = 0) : m_CancelAfter(cancelAfter) {}
    bool IsConversionCancelled() override { return m_CancelAfter != 0 && statuses.size() >= m_CancelAfter; }
    static void Record(ProgressTarget *target, int64_t status) {
        static_cast<StatusRecorder *>(target)->statuses.push_back(status);
    }
    ProgressCallbackInfo Callback() { return {this, Record}; }

    std::vector<int64_t> statuses;

private:
    size_t m_CancelAfter;
};
