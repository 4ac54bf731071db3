/*
 * Gives OpenJPEG a read stream whose read, skip and seek callbacks work on one OpenJPEGMemory
 * record; each call keeps its position between 0 and size, so the decoder never reads outside the
 * buffer.
 */
#include "imageio/readers/OpenJPEGMemoryInput.h"

#include <algorithm>
#include <cstring>

namespace {

OPJ_SIZE_T ReadProc(void *buffer, OPJ_SIZE_T count, void *userData) {
    auto *stream = static_cast<OpenJPEGMemory *>(userData);
    // At or past the end, (OPJ_SIZE_T)-1 is OpenJPEG's end-of-stream answer; otherwise a short
    // read gives just what is left.
    if (stream->position >= stream->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(count, stream->size - stream->position);
    std::memcpy(buffer, stream->bytes + stream->position, n);
    stream->position += n;
    return n;
}

OPJ_OFF_T SkipProc(OPJ_OFF_T count, void *userData) {
    auto *stream = static_cast<OpenJPEGMemory *>(userData);
    // Skips are clamped to the buffer and report the distance actually moved, e.g. skipping -10
    // from position 4 moves back 4 and returns -4.
    if (count < 0) {
        const size_t back = std::min<size_t>(static_cast<size_t>(-count), stream->position);
        stream->position -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t ahead = std::min<size_t>(static_cast<size_t>(count), stream->size - stream->position);
    stream->position += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}

OPJ_BOOL SeekProc(OPJ_OFF_T offset, void *userData) {
    auto *stream = static_cast<OpenJPEGMemory *>(userData);
    if (offset < 0 || static_cast<uint64_t>(offset) > stream->size)
        return OPJ_FALSE;
    stream->position = static_cast<size_t>(offset);
    return OPJ_TRUE;
}

} // namespace

OpenJPEGStream MakeOpenJPEGMemoryInput(OpenJPEGMemory &memory) {
    OpenJPEGStream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return stream;
    opj_stream_set_read_function(stream.get(), ReadProc);
    opj_stream_set_skip_function(stream.get(), SkipProc);
    opj_stream_set_seek_function(stream.get(), SeekProc);
    // Only the address of memory is stored, with no free function, so it must stay alive while the
    // stream is used.
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    opj_stream_set_user_data_length(stream.get(), memory.size);
    return stream;
}
