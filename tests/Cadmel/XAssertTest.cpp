#include "XAssert.h"
#include "XException.h"

#include <gtest/gtest.h>

TEST(XAssert, FailedCheckNamesFunctionAndStops) {
    EXPECT_DEATH(XASSERT(1 + 1 == 3), "Assertion failed: \\(1 \\+ 1 == 3\\), function .*XAssertTest");
}

TEST(XException, CarriesTheThrownCode) {
    try {
        XThrow(-146);
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, -146);
    }
}
