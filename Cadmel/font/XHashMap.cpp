#include "font/XHashMap.h"

#include "XAssert.h"
#include "XException.h"
#include "font/XFontLocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Largest slot array a map allocates (64 MiB, a million slots).
constexpr int64_t kMaxSlotBytes = int64_t{1} << 26;

// Releases the caller's lock [2] for a scope and takes it again at its end.
class HashMapLockRelease {
public:
    HashMapLockRelease(XFontLocks *locks, int lockIndex)
        : m_Mutex(lockIndex == XFontLocks::kHashMapLock && locks ? &locks->Get(XFontLocks::kHashMapLock)
                                                                 : nullptr) {
        if (m_Mutex)
            m_Mutex->unlock();
    }
    ~HashMapLockRelease() {
        if (m_Mutex)
            m_Mutex->lock();
    }
    HashMapLockRelease(const HashMapLockRelease &) = delete;
    HashMapLockRelease &operator=(const HashMapLockRelease &) = delete;

private:
    std::mutex *m_Mutex;
};

} // namespace

XHashMap::XHashMap() = default;

XHashMap::XHashMap(int slotCount, int keyLength, XFontLocks *locks, int lockIndex) {
    Init(slotCount, keyLength, locks, lockIndex);
}

XHashMap::~XHashMap() {
    std::free(m_Slots);
}

XHashMapSlot *XHashMap::AllocateSlots(int64_t slotCount) {
    if (slotCount < 1 || slotCount * int64_t{sizeof(XHashMapSlot)} > kMaxSlotBytes)
        XThrow(kAllocationFailed);
    HashMapLockRelease release(m_Locks, m_LockIndex);
    void *slots = std::calloc(static_cast<size_t>(slotCount), sizeof(XHashMapSlot));
    if (!slots)
        XThrow(kAllocationFailed);
    return static_cast<XHashMapSlot *>(slots);
}

void XHashMap::FreeSlots(XHashMapSlot *slots) {
    HashMapLockRelease release(m_Locks, m_LockIndex);
    std::free(slots);
}

void XHashMap::Init(int slotCount, int keyLength, XFontLocks *locks, int lockIndex) {
    XASSERT(keyLength <= MAX_KEY_LENGTH);
    XASSERT(keyLength >= 0 && slotCount >= 1);
    std::free(m_Slots);
    m_Slots = nullptr;
    m_KeyLength = keyLength;
    m_SlotCount = 0;
    m_EntryCount = 0;
    // No lock is held while the map is being set up.
    m_Locks = nullptr;
    m_LockIndex = -1;
    m_Slots = AllocateSlots(slotCount);
    m_SlotCount = slotCount;
    m_Locks = locks;
    m_LockIndex = lockIndex;
}

void XHashMap::Clear() {
    m_EntryCount = 0;
    if (m_Slots)
        std::memset(m_Slots, 0, size_t(m_SlotCount) * sizeof(XHashMapSlot));
}

XHashMapSlot *XHashMap::GetSlot(int index) {
    XASSERT(index >= 0 && index < m_SlotCount);
    return &m_Slots[index];
}

void *XHashMap::GetSlotValue(int index) {
    return GetSlot(index)->value;
}

uint32_t XHashMap::Hash(const void *bytes, int length) {
    const auto *b = static_cast<const unsigned char *>(bytes);
    uint32_t h = 0;
    for (int i = 0; i < length; ++i) {
        h += b[i];
        h *= 1025;
        h ^= h >> 6;
    }
    h *= 9;
    h ^= h >> 11;
    h *= 32769;
    return h;
}

uint32_t XHashMap::Hash(const void *, const void *bytes, int length) {
    return Hash(bytes, length);
}

int XHashMap::HomeSlot(const void *key) const {
    return int(Hash(key, m_KeyLength) % uint32_t(m_SlotCount));
}

int XHashMap::FindSlot(const void *key) const {
    if (m_SlotCount < 1)
        return -1;
    int i = HomeSlot(key);
    // Bounded by the slot count, so a full table cannot make the search run forever.
    for (int probes = 0; probes < m_SlotCount && m_Slots[i].value; ++probes) {
        if (std::memcmp(m_Slots[i].key, key, size_t(m_KeyLength)) == 0)
            return i;
        i = i + 1 == m_SlotCount ? 0 : i + 1;
    }
    return -1;
}

void *XHashMap::Find(const void *key) const {
    const int slot = FindSlot(key);
    return slot < 0 ? nullptr : m_Slots[slot].value;
}

void XHashMap::Place(const void *key, void *value) {
    int i = HomeSlot(key);
    for (int probes = 0; m_Slots[i].value; ++probes) {
        XASSERT(probes < m_SlotCount);
        i = i + 1 == m_SlotCount ? 0 : i + 1;
    }
    std::memcpy(m_Slots[i].key, key, size_t(m_KeyLength));
    m_Slots[i].value = value;
    ++m_EntryCount;
}

void *XHashMap::Insert(const void *key, void *value) {
    XASSERT(value != nullptr && m_Slots != nullptr);
    if (m_EntryCount > int(int64_t{m_SlotCount} * 8 / 10))
        Resize(int(std::min<int64_t>(int64_t{m_SlotCount} * 2, INT32_MAX)));
    const int slot = FindSlot(key);
    if (slot >= 0)
        return m_Slots[slot].value;
    Place(key, value);
    return nullptr;
}

void XHashMap::Resize(int newSlotCount) {
    // A table no larger than its entries could never end a probe.
    if (newSlotCount < int(int64_t{m_EntryCount} * 8 / 10) || newSlotCount <= m_EntryCount)
        return;
    XHashMapSlot *slots = AllocateSlots(newSlotCount);
    if (m_LockIndex != -1 && m_SlotCount >= newSlotCount) {
        FreeSlots(slots);
        return;
    }
    XHashMapSlot *old = m_Slots;
    const int oldCount = m_SlotCount;
    m_Slots = slots;
    m_SlotCount = newSlotCount;
    m_EntryCount = 0;
    for (int i = 0; i < oldCount; ++i)
        if (old[i].value)
            Place(old[i].key, old[i].value);
    FreeSlots(old);
}

void XHashMap::Remove(const void *key) {
    int b = FindSlot(key);
    if (b < 0)
        return;
    m_Slots[b].value = nullptr;
    int i = b + 1 == m_SlotCount ? 0 : b + 1;
    while (i != b && m_Slots[i].value) {
        const int e = HomeSlot(m_Slots[i].key);
        const bool moves = e <= i ? (e <= b && b < i) : (b >= e || b < i);
        if (moves) {
            m_Slots[b] = m_Slots[i];
            m_Slots[i].value = nullptr;
            b = i;
        }
        i = i + 1 == m_SlotCount ? 0 : i + 1;
    }
    --m_EntryCount;
}
