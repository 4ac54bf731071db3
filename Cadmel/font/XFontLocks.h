// The four locks shared by the fonts of one document: face creation and the glyph loads for bounds and
// widths (slot 0), FreeType rendering (1), hash maps that ask for it (2) and the glyph cache (3).
#pragma once

#include <array>
#include <memory>
#include <mutex>

class XFontLocks {
public:
    enum Slot { kFaceLock = 0, kFreeTypeLock = 1, kHashMapLock = 2, kGlyphCacheLock = 3 };

    // Makes the face lock; the other three are made on first use.
    XFontLocks();
    XFontLocks(const XFontLocks &) = delete;
    XFontLocks &operator=(const XFontLocks &) = delete;

    std::mutex &Get(Slot slot);

    // Holds one lock for a scope. The glyph-cache lock is taken before the face or FreeType lock, and
    // those two are never held together; a hold that breaks this order, or takes a lock of the same
    // record that its thread already holds, stops the process.
    class Hold {
    public:
        Hold(XFontLocks &locks, Slot slot);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        XFontLocks &m_Locks;
        Slot m_Slot;
    };

private:
    static constexpr int kSlotCount = 4;

    std::array<std::unique_ptr<std::mutex>, kSlotCount> m_Slots;
    std::array<std::once_flag, kSlotCount> m_Made;
};
