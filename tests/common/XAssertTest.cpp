#include "XAssert.h"

#include <gtest/gtest.h>

TEST(XAssert, FailedCheckNamesFunctionAndStops) {
    EXPECT_DEATH(XASSERT(1 + 1 == 3), "Assertion failed: \\(1 \\+ 1 == 3\\), function .*XAssertTest");
}
