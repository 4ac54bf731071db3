// Runs engine calls in tests, capturing what they print and the code they throw.
#pragma once

#include "XException.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Runs `call` and returns the code it threw (0 for none) and what it printed.
template <typename Call> std::pair<int, std::string> CodeAndOutput(Call call) {
    testing::internal::CaptureStdout();
    int code = 0;
    try {
        call();
    } catch (const XException &e) {
        code = e.code;
    }
    return {code, testing::internal::GetCapturedStdout()};
}
