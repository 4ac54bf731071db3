// Fixtures for the pixel-map tests: an owning handle that releases a map, maps filled from byte lists and
// read back, and a check of the code a call throws.
#pragma once

#include "XException.h"
#include "pixmap/XPixelMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pixmaptest {

using MapPtr = XPixelMapPtr;

// A map of `width` x `height` in `space` that owns a copy of `samples` (as many bytes as the map holds).
inline MapPtr MakeMap(XColorSpace *space, int32_t width, int32_t height,
                      const std::vector<uint8_t> &samples) {
    MapPtr map(new XPixelMap(space, width, height, nullptr));
    const size_t size =
        static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(map->m_Channels);
    if (samples.size() != size)
        std::abort();
    if (size > 0)
        std::memcpy(map->m_Samples, samples.data(), size);
    return map;
}

inline std::vector<uint8_t> Samples(const XPixelMap &map) {
    const size_t size = static_cast<size_t>(map.m_Width) * static_cast<size_t>(map.m_Height) *
                        static_cast<size_t>(map.m_Channels);
    return {map.m_Samples, map.m_Samples + size};
}

// Runs `body`, expecting it to throw `code`; returns what it printed.
template <typename Body> std::string ExpectThrowsCode(int code, Body body) {
    testing::internal::CaptureStdout();
    try {
        body();
        ADD_FAILURE() << "no code thrown, expected " << code;
    } catch (const XException &error) {
        EXPECT_EQ(error.code, code);
    }
    return testing::internal::GetCapturedStdout();
}

} // namespace pixmaptest
