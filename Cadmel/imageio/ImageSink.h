// Where an image encoder writes its file: a byte sink with a position that can move back, since some codecs
// fill in lengths after the data.
#pragma once

#include <cstddef>
#include <cstdint>

class ImageSink {
public:
    virtual ~ImageSink() = default;

    // Writes `length` bytes at the position and moves past them; false when they cannot all be written.
    virtual bool Write(const void *bytes, size_t length) = 0;
    // Reads up to `length` bytes from the position and moves past them: the count read.
    virtual size_t Read(void *bytes, size_t length) = 0;
    // Moves the position (whence SEEK_SET, SEEK_CUR or SEEK_END); the new position, -1 when it cannot move
    // there.
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    // The number of bytes the sink holds so far; 0 when it cannot tell.
    virtual uint64_t Size() = 0;
    // Passes on what is buffered; false when this or any earlier write failed.
    virtual bool Finish() = 0;
};
