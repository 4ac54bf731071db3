// Where a reader of several images hands them on, one at a time, and how long its budget counts them.
#pragma once

#include "imageio/DecodedImageSink.h"
#include "imageio/ImageFileBudget.h"

#include <cstddef>
#include <cstdint>

class DecodedImageHandOver {
public:
    // `receiverKeeps`: the receiver holds every image while later ones decode, so the budget counts them
    // all; otherwise each is counted only until it is handed on.
    DecodedImageHandOver(const ImageDecodeLimits &limits, const DecodedImageSink &sink, bool receiverKeeps)
        : m_Limits(limits), m_Sink(sink), m_ReceiverKeeps(receiverKeeps), m_Budget(limits.maxBytes) {}

    // What the reader holds, with the images it handed on that the receiver keeps.
    ImageFileBudget &Budget() { return m_Budget; }
    const ImageDecodeLimits &Limits() const { return m_Limits; }
    // Images handed on so far.
    size_t Count() const { return m_Count; }
    // Fewer than limits.maxImages handed on and the receiver did not ask to stop.
    bool Wants() const { return !m_Stopped && m_Count < m_Limits.maxImages; }
    // Hands `image` on (its samples counted in the budget), with whether the reader has another that it will
    // hand on; none follows once limits.maxImages are handed.
    void Hand(DecodedFileImage &&image, bool more);

private:
    const ImageDecodeLimits &m_Limits;
    const DecodedImageSink &m_Sink;
    bool m_ReceiverKeeps;
    ImageFileBudget m_Budget;
    size_t m_Count = 0;
    bool m_Stopped = false;
};
