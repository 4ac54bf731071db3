#include "imageio/readers/DecodedImageHandOver.h"

#include <utility>

// Counts the image and tells the sink whether more follow under maxImages. A refusal stops
// decoding, and the image's bytes are released unless kept.
void DecodedImageHandOver::Hand(DecodedFileImage &&image, bool more) {
    const auto bytes = static_cast<int64_t>(image.samples.size());
    ++m_Count;
    m_Stopped = !m_Sink(std::move(image), more && m_Count < m_Limits.maxImages);
    if (!m_ReceiverKeeps)
        m_Budget.Release(bytes);
}
