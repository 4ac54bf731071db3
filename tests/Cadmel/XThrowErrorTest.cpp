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

TEST(ThrowFormattedError, PrintsTheFilledInFormatAndThrowsTheCode) {
    testing::internal::CaptureStdout();
    try {
        ThrowFormattedError(-98, "\nwrong signature (0x%x) in '%.*s'", 0x2014b51u, 3, "a.xmlz");
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, -98);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nwrong signature (0x2014b51) in 'a.x'");
}
