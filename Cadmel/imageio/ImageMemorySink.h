// An image sink that keeps the file in memory.
#pragma once

#include "imageio/ImageSink.h"

#include <vector>

class ImageMemorySink : public ImageSink {
public:
    bool Write(const void *bytes, size_t length) override;
    size_t Read(void *bytes, size_t length) override;
    // Positions past the end are allowed; a write there fills the gap with zeros.
    int64_t Seek(int64_t offset, int whence) override;
    uint64_t Size() override { return m_Bytes.size(); }
    bool Finish() override { return !m_Failed; }

    std::vector<uint8_t> &Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
    size_t m_Position = 0;
    bool m_Failed = false;
};
