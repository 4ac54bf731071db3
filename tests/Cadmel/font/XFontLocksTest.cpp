#include "font/XFontLocks.h"

#include "LockedElsewhere.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST(XFontLocks, HoldKeepsOtherThreadsOutUntilTheScopeEnds) {
    XFontLocks locks;
    for (const XFontLocks::Slot slot : {XFontLocks::kFaceLock, XFontLocks::kFreeTypeLock,
                                        XFontLocks::kHashMapLock, XFontLocks::kGlyphCacheLock}) {
        SCOPED_TRACE(slot);
        {
            XFontLocks::Hold hold(locks, slot);
            EXPECT_TRUE(LockedElsewhere(locks.Get(slot)));
        }
        EXPECT_FALSE(LockedElsewhere(locks.Get(slot)));
    }
}

TEST(XFontLocks, ThreadsMakingASlotTogetherGetOneLock) {
    XFontLocks locks;
    std::vector<std::mutex *> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &locks.Get(XFontLocks::kGlyphCacheLock); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(std::set<std::mutex *>(seen.begin(), seen.end()).size(), 1u);
}

TEST(XFontLocks, CacheLockMayBeHeldAroundTheFaceAndThenTheFreeTypeLock) {
    XFontLocks locks;
    XFontLocks::Hold cache(locks, XFontLocks::kGlyphCacheLock);
    { XFontLocks::Hold face(locks, XFontLocks::kFaceLock); }
    XFontLocks::Hold freeType(locks, XFontLocks::kFreeTypeLock);
    EXPECT_TRUE(LockedElsewhere(locks.Get(XFontLocks::kGlyphCacheLock)));
    EXPECT_TRUE(LockedElsewhere(locks.Get(XFontLocks::kFreeTypeLock)));
}

TEST(XFontLocks, LocksOfAnotherDocumentAreNotOrderedAgainstThese) {
    XFontLocks one;
    XFontLocks two;
    XFontLocks::Hold face(one, XFontLocks::kFaceLock);
    XFontLocks::Hold cache(two, XFontLocks::kGlyphCacheLock);
    XFontLocks::Hold freeType(two, XFontLocks::kFreeTypeLock);
    SUCCEED();
}

TEST(XFontLocksDeathTest, BrokenLockOrderStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        XFontLocks::Slot first;
        XFontLocks::Slot second;
    } cases[] = {
        {XFontLocks::kFaceLock, XFontLocks::kFreeTypeLock},
        {XFontLocks::kFreeTypeLock, XFontLocks::kFaceLock},
        {XFontLocks::kFaceLock, XFontLocks::kGlyphCacheLock},
        {XFontLocks::kFreeTypeLock, XFontLocks::kGlyphCacheLock},
        {XFontLocks::kGlyphCacheLock, XFontLocks::kGlyphCacheLock},
        {XFontLocks::kHashMapLock, XFontLocks::kHashMapLock},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        EXPECT_DEATH(
            {
                XFontLocks locks;
                XFontLocks::Hold first(locks, c.first);
                XFontLocks::Hold second(locks, c.second);
            },
            "Assertion failed");
    }
}
