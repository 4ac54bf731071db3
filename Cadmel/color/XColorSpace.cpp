#include "color/XColorSpace.h"

#include <cstring>

void XColorSpace::SetName(const char *name) {
    if (!name || !*name)
        return;
    const size_t length = std::strlen(name);
    m_Name = std::make_unique<char[]>(length + 1);
    std::memcpy(m_Name.get(), name, length + 1);
}

void XColorSpace::Release() {
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
