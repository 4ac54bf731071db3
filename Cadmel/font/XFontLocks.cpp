#include "font/XFontLocks.h"

#include "XAssert.h"

#include <algorithm>
#include <vector>

namespace {

struct HeldLock {
    const XFontLocks *record;
    XFontLocks::Slot slot;
};

// The font locks the current thread holds, in the order it took them.
thread_local std::vector<HeldLock> t_HeldLocks;

unsigned Bit(XFontLocks::Slot slot) {
    return 1u << slot;
}

unsigned HeldSlots(const XFontLocks *record) {
    unsigned held = 0;
    for (const HeldLock &lock : t_HeldLocks)
        if (lock.record == record)
            held |= Bit(lock.slot);
    return held;
}

} // namespace

XFontLocks::XFontLocks() {
    Get(kFaceLock);
}

std::mutex &XFontLocks::Get(Slot slot) {
    XASSERT(int(slot) >= 0 && int(slot) < kSlotCount);
    std::call_once(m_Made[slot], [this, slot] { m_Slots[slot] = std::make_unique<std::mutex>(); });
    return *m_Slots[slot];
}

XFontLocks::Hold::Hold(XFontLocks &locks, Slot slot) : m_Locks(locks), m_Slot(slot) {
    const unsigned held = HeldSlots(&locks);
    const bool notYetHeld = (held & Bit(slot)) == 0;
    XASSERT(notYetHeld);
    const unsigned faceOrFreeType = Bit(kFaceLock) | Bit(kFreeTypeLock);
    const bool cacheLockFirst = slot != kGlyphCacheLock || (held & faceOrFreeType) == 0;
    XASSERT(cacheLockFirst);
    const bool faceAndFreeTypeApart =
        (slot != kFaceLock && slot != kFreeTypeLock) || (held & faceOrFreeType) == 0;
    XASSERT(faceAndFreeTypeApart);

    locks.Get(slot).lock();
    t_HeldLocks.push_back({&locks, slot});
}

XFontLocks::Hold::~Hold() {
    const auto held = std::find_if(t_HeldLocks.rbegin(), t_HeldLocks.rend(), [this](const HeldLock &lock) {
        return lock.record == &m_Locks && lock.slot == m_Slot;
    });
    t_HeldLocks.erase(std::next(held).base());
    m_Locks.Get(m_Slot).unlock();
}
