// An image sink over a stdio file the caller opened for writing and closes.
#pragma once

#include "imageio/ImageSink.h"

#include <cstdio>

class ImageFileSink : public ImageSink {
public:
    explicit ImageFileSink(std::FILE *file) : m_File(file) {}

    bool Write(const void *bytes, size_t length) override;
    size_t Read(void *bytes, size_t length) override;
    int64_t Seek(int64_t offset, int whence) override;
    uint64_t Size() override;
    bool Finish() override;

private:
    std::FILE *m_File;
};
