// Open-addressing hash table with byte-string keys of one fixed length and non-null pointer values;
// the keys live inside the slots, so entries cost no allocation.
#pragma once

#include <cstdint>

class XFontLocks;

// One slot: the key in its first bytes, the value pointer in its last 8. Occupied when value != null.
struct XHashMapSlot {
    unsigned char key[56];
    void *value;
};
static_assert(sizeof(XHashMapSlot) == 64);

class XHashMap {
public:
    static constexpr int MAX_KEY_LENGTH = 50;

    // The user serialises every call. With lock index 2, Resize releases lock [2] of `locks` (which the
    // caller holds) while it allocates and frees, and holds it again on return; otherwise no lock is used.
    XHashMap();
    XHashMap(int slotCount, int keyLength, XFontLocks *locks, int lockIndex);
    ~XHashMap();
    XHashMap(const XHashMap &) = delete;
    XHashMap &operator=(const XHashMap &) = delete;

    // Throws -122 when the slot array cannot be allocated; a key length above MAX_KEY_LENGTH or a
    // slot count below 1 stops the process.
    void Init(int slotCount, int keyLength, XFontLocks *locks, int lockIndex);
    void Clear();

    XHashMapSlot *GetSlot(int index);
    void *GetSlotValue(int index);
    int SlotCount() const { return m_SlotCount; }
    int EntryCount() const { return m_EntryCount; }

    // One-at-a-time hash of `length` bytes.
    static uint32_t Hash(const void *bytes, int length);
    static uint32_t Hash(const void *unused, const void *bytes, int length);

    void *Find(const void *key) const;
    // Returns the value already stored under `key` (and stores nothing), or null when the pair was added.
    void *Insert(const void *key, void *value);
    // Does nothing when the new count would not leave room for the entries.
    void Resize(int newSlotCount);
    void Remove(const void *key);

private:
    int HomeSlot(const void *key) const;
    // The slot holding `key`, or -1.
    int FindSlot(const void *key) const;
    // Puts a key known to be absent into the first empty slot of its probe sequence.
    void Place(const void *key, void *value);
    XHashMapSlot *AllocateSlots(int64_t slotCount);
    void FreeSlots(XHashMapSlot *slots);

    int m_KeyLength = 0;
    int m_SlotCount = 0;
    int m_EntryCount = 0;
    XHashMapSlot *m_Slots = nullptr;
    XFontLocks *m_Locks = nullptr;
    int m_LockIndex = -1;
};
