/*
 * Implements ImageMemorySink over a growing byte vector with a position capped at 2^40; a failed
 * write stays failed for good and Finish reports it.
 */
#include "imageio/ImageMemorySink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Farthest a position may lie.
constexpr uint64_t kMaximumSize = uint64_t{1} << 40;

} // namespace

bool ImageMemorySink::Write(const void *bytes, size_t length) {
    if (m_Failed || length > kMaximumSize - m_Position) {
        m_Failed = true;
        return false;
    }
    try {
        // resize zero-fills any gap between the old end and a position set past it.
        if (m_Bytes.size() < m_Position + length)
            m_Bytes.resize(m_Position + length);
    } catch (const std::bad_alloc &) {
        m_Failed = true;
        return false;
    }
    if (length > 0)
        std::memcpy(m_Bytes.data() + m_Position, bytes, length);
    m_Position += length;
    return true;
}

size_t ImageMemorySink::Read(void *bytes, size_t length) {
    // A position at or past the end reads nothing.
    const size_t count = m_Position < m_Bytes.size() ? std::min(length, m_Bytes.size() - m_Position) : 0;
    if (count > 0)
        std::memcpy(bytes, m_Bytes.data() + m_Position, count);
    m_Position += count;
    return count;
}

int64_t ImageMemorySink::Seek(int64_t offset, int whence) {
    const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(m_Position)
                         : whence == SEEK_END ? static_cast<int64_t>(m_Bytes.size())
                                              : 0;
    // Negative results and positions beyond the cap are refused; positions past the end are
    // allowed.
    if (offset < -base || offset > static_cast<int64_t>(kMaximumSize) - base)
        return -1;
    m_Position = static_cast<size_t>(base + offset);
    return base + offset;
}
