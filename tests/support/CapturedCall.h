// Runs engine calls in tests: the code a call throws, and what it prints.
#pragma once

#include "XException.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// The code `call` throws, or 0 when it returns.
template <typename Call> int ThrownCode(Call &&call) {
    try {
        call();
    } catch (const XException &e) {
        return e.code;
    }
    return 0;
}

// Runs `call` and returns the code it threw (0 for none) and what it printed.
template <typename Call> std::pair<int, std::string> CodeAndOutput(Call &&call) {
    testing::internal::CaptureStdout();
    const int code = ThrownCode(call);
    return {code, testing::internal::GetCapturedStdout()};
}
