// The colour space every colour and pixel map carries: a reference-counted object that converts its
// colours into another colour space.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class XColorSpace {
public:
    // Values of m_Kind.
    static constexpr int32_t kKindBase = 0;
    static constexpr int32_t kKindDeviceRGB = 1;
    static constexpr int32_t kKindDeviceCMYK = 2;
    static constexpr int32_t kKindDeviceBGR = 4;
    static constexpr int32_t kKindICCBased = 6;
    static constexpr int32_t kKindDeviceGray = 7;

    XColorSpace(const XColorSpace &) = delete;
    XColorSpace &operator=(const XColorSpace &) = delete;
    virtual ~XColorSpace() = default;

    // Converts one colour (one value per component of this space, nominally 0 to 1) into `target`,
    // writing one value per component of `target` to `out`.
    virtual void ConvertColor(const double *source, const XColorSpace *target, double *out) const = 0;

    // Converts `count` pixels of 8-bit samples (this space's components, then alpha) into `target`.
    virtual void ConvertPixels(const uint8_t *source, const XColorSpace *target, uint8_t *out,
                               int64_t count) const = 0;

    // Stores a copy of `name`; an empty or null text stores nothing.
    void SetName(const char *name);
    const char *GetName() const { return m_Name.get(); }

    // Holders add a reference with Retain and drop it with Release; the last Release deletes the object.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    std::unique_ptr<char[]> m_Name;  // "DeviceRGB", "DeviceBGR", "DeviceCMYK", "DeviceGray"; null otherwise
    int32_t m_NComponents;           // colour components without alpha
    std::atomic<int32_t> m_RefCount; // 1 at creation
    int32_t m_Kind;                  // one of the kKind values

protected:
    XColorSpace(int32_t kind, int32_t nComponents)
        : m_NComponents(nComponents), m_RefCount(1), m_Kind(kind) {}
};
