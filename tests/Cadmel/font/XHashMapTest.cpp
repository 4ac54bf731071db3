#include "font/XHashMap.h"

#include "XException.h"
#include "font/XFontLocks.h"

#include "LockedElsewhere.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Key = std::array<unsigned char, 24>;

Key KeyOf(uint32_t n) {
    Key key{};
    std::memcpy(key.data(), &n, sizeof n);
    key[23] = 0xA5;
    return key;
}

void *ValueOf(uintptr_t n) {
    return reinterpret_cast<void *>(n + 1);
}

int HomeOf(const Key &key, int slots) {
    return int(XHashMap::Hash(key.data(), int(key.size())) % uint32_t(slots));
}

// Keys whose home slot is `home` in a map of `slots` slots.
std::vector<Key> KeysWithHome(int home, int slots, int count) {
    std::vector<Key> keys;
    for (uint32_t n = 0; int(keys.size()) < count; ++n)
        if (HomeOf(KeyOf(n), slots) == home)
            keys.push_back(KeyOf(n));
    return keys;
}

} // namespace

TEST(XHashMap, HashMatchesTheOneAtATimeValues) {
    struct Case {
        const char *bytes;
        uint32_t hash;
    };
    // Worked out apart from the code: h += b, h *= 1025, h ^= h >> 6, then h *= 9, h ^= h >> 11, h *= 32769.
    const Case cases[] = {{"", 0u}, {"a", 0xCA2E9442u}, {"abc", 0xED131F5Bu}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(XHashMap::Hash(c.bytes, int(std::strlen(c.bytes))), c.hash);
        EXPECT_EQ(XHashMap::Hash(nullptr, c.bytes, int(std::strlen(c.bytes))), c.hash);
    }
}

TEST(XHashMap, InsertedPairsAreFoundAndAbsentKeysAreNot) {
    XHashMap map(509, 24, nullptr, -1);
    for (uint32_t n = 0; n < 300; ++n)
        EXPECT_EQ(map.Insert(KeyOf(n).data(), ValueOf(n)), nullptr);
    EXPECT_EQ(map.EntryCount(), 300);
    for (uint32_t n = 0; n < 300; ++n)
        EXPECT_EQ(map.Find(KeyOf(n).data()), ValueOf(n));
    EXPECT_EQ(map.Find(KeyOf(300).data()), nullptr);
    int occupied = 0;
    for (int i = 0; i < map.SlotCount(); ++i)
        occupied += map.GetSlotValue(i) != nullptr;
    EXPECT_EQ(occupied, 300);
}

TEST(XHashMap, InsertingAPresentKeyReturnsTheStoredValueAndChangesNothing) {
    XHashMap map(509, 24, nullptr, -1);
    map.Insert(KeyOf(7).data(), ValueOf(1));
    EXPECT_EQ(map.Insert(KeyOf(7).data(), ValueOf(2)), ValueOf(1));
    EXPECT_EQ(map.Find(KeyOf(7).data()), ValueOf(1));
    EXPECT_EQ(map.EntryCount(), 1);
}

TEST(XHashMap, GrowsToTwiceTheSlotsWhenAnInsertionFindsMoreThanEightyPercent) {
    XHashMap map(509, 24, nullptr, -1);
    for (uint32_t n = 0; n < 408; ++n)
        map.Insert(KeyOf(n).data(), ValueOf(n));
    EXPECT_EQ(map.SlotCount(), 509); // 408 entries were inserted while at most 407 were present
    map.Insert(KeyOf(408).data(), ValueOf(408));
    EXPECT_EQ(map.SlotCount(), 1018);
    EXPECT_EQ(map.EntryCount(), 409);
    for (uint32_t n = 0; n <= 408; ++n)
        EXPECT_EQ(map.Find(KeyOf(n).data()), ValueOf(n));
}

TEST(XHashMap, RemovingFromTheMiddleOfAClusterKeepsEveryOtherKeyReachable) {
    const int slots = 31;
    // A cluster that wraps past the last slot: three keys at home 29 and two at home 0.
    std::vector<Key> keys = KeysWithHome(29, slots, 3);
    for (const Key &key : KeysWithHome(0, slots, 2))
        keys.push_back(key);
    for (std::size_t removed = 0; removed < keys.size(); ++removed) {
        SCOPED_TRACE(removed);
        XHashMap map(slots, 24, nullptr, -1);
        for (std::size_t i = 0; i < keys.size(); ++i)
            map.Insert(keys[i].data(), ValueOf(i));
        map.Remove(keys[removed].data());
        EXPECT_EQ(map.EntryCount(), int(keys.size()) - 1);
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(map.Find(keys[i].data()), i == removed ? nullptr : ValueOf(i));
        map.Remove(keys[removed].data()); // absent now: nothing changes
        EXPECT_EQ(map.EntryCount(), int(keys.size()) - 1);
    }
}

TEST(XHashMap, ClearEmptiesEverySlot) {
    XHashMap map(17, 24, nullptr, -1);
    for (uint32_t n = 0; n < 10; ++n)
        map.Insert(KeyOf(n).data(), ValueOf(n));
    map.Clear();
    EXPECT_EQ(map.EntryCount(), 0);
    for (int i = 0; i < map.SlotCount(); ++i)
        EXPECT_EQ(map.GetSlotValue(i), nullptr);
    EXPECT_EQ(map.Find(KeyOf(3).data()), nullptr);
}

TEST(XHashMap, ResizeKeepsRoomForEveryEntry) {
    XHashMap map(64, 24, nullptr, -1);
    for (uint32_t n = 0; n < 20; ++n)
        map.Insert(KeyOf(n).data(), ValueOf(n));
    map.Resize(20); // would leave no empty slot: refused
    EXPECT_EQ(map.SlotCount(), 64);
    map.Resize(25);
    EXPECT_EQ(map.SlotCount(), 25);
    for (uint32_t n = 0; n < 20; ++n)
        EXPECT_EQ(map.Find(KeyOf(n).data()), ValueOf(n));
    EXPECT_EQ(map.Find(KeyOf(99).data()), nullptr);
}

TEST(XHashMap, FullSingleSlotMapAnswersAbsentKeys) {
    XHashMap map(1, 24, nullptr, -1);
    map.Insert(KeyOf(1).data(), ValueOf(1));
    EXPECT_EQ(map.Find(KeyOf(2).data()), nullptr);
    map.Insert(KeyOf(2).data(), ValueOf(2));
    EXPECT_EQ(map.SlotCount(), 2);
    EXPECT_EQ(map.Find(KeyOf(2).data()), ValueOf(2));
}

TEST(XHashMap, LockTwoIsHeldAgainAfterGrowthAndAfterADroppedResize) {
    XFontLocks locks;
    XHashMap map(4, 24, &locks, XFontLocks::kHashMapLock);
    std::mutex &lock = locks.Get(XFontLocks::kHashMapLock);
    lock.lock();
    for (uint32_t n = 0; n < 40; ++n)
        map.Insert(KeyOf(n).data(), ValueOf(n));
    EXPECT_EQ(map.SlotCount(), 64);
    EXPECT_TRUE(LockedElsewhere(lock));
    map.Resize(50); // not larger than the current array: dropped, and the lock is held again
    EXPECT_EQ(map.SlotCount(), 64);
    EXPECT_TRUE(LockedElsewhere(lock));
    for (uint32_t n = 0; n < 40; ++n)
        EXPECT_EQ(map.Find(KeyOf(n).data()), ValueOf(n));
    lock.unlock();
}

TEST(XHashMap, OversizedSlotCountsFailWithTheAllocationCode) {
    XHashMap map;
    try {
        map.Init(INT32_MAX, 24, nullptr, -1);
        FAIL() << "no exception";
    } catch (const XException &e) {
        EXPECT_EQ(e.code, kAllocationFailed);
    }
}

TEST(XHashMapDeathTest, KeyLongerThanTheLimitStopsTheProcess) {
    XHashMap map;
    EXPECT_DEATH(map.Init(509, 51, nullptr, -1), "keyLength <= MAX_KEY_LENGTH");
}
