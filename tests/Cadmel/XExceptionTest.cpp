#include "XException.h"

#include <gtest/gtest.h>

TEST(XException, CarriesTheThrownCode) {
    try {
        XThrow(-146);
        FAIL();
    } catch (const XException &e) {
        EXPECT_EQ(e.code, -146);
    }
}
