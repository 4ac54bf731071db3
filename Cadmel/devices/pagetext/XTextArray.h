// Growth of the arrays of the page-text records: empty at first, `first` entries at the first append, then
// twice the capacity whenever full. Counts stay within the signed 32-bit range.
#pragma once

#include "XException.h"
#include "stream/XBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// Makes room for one more entry; throws kBufferCannotGrow when the array cannot grow.
template <typename T> void XTextArrayMakeRoom(std::vector<T> &array, std::size_t first) {
    if (array.size() < array.capacity())
        return;
    constexpr std::size_t kLimit = std::numeric_limits<int32_t>::max();
    if (array.size() >= kLimit)
        XThrow(kBufferCannotGrow);
    const std::size_t capacity = array.empty() ? first : std::min(array.capacity() * 2, kLimit);
    try {
        array.reserve(capacity);
    } catch (const std::bad_alloc &) {
        XThrow(kBufferCannotGrow);
    } catch (const std::length_error &) {
        XThrow(kBufferCannotGrow);
    }
}

// Appends `item`; throws kBufferCannotGrow when the array cannot grow.
template <typename T> void XTextArrayAppend(std::vector<T> &array, T &&item, std::size_t first) {
    XTextArrayMakeRoom(array, first);
    array.push_back(std::move(item));
}
