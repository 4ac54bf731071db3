#include "XThrowError.h"
#include "XException.h"

#include <gtest/gtest.h>

TEST(ThrowError, PrintsTheMessageVerbatimAndThrowsTheCode) {
    testing::internal::CaptureStdout();
    try {
        ThrowError(-146, "bad %d data");
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, -146);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "bad %d data");
}
