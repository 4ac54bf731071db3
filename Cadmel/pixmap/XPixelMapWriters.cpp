#include "pixmap/XPixelMap.h"

#include "ByteOrder.h"
#include "XException.h"
#include "XThrowError.h"
#include "color/XColorSpace.h"
#include "pixmap/PNGChunk.h"
#include "stream/XSafeOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Starts `output` to `path` and opens the file to write.
File OpenForWriting(XSafeOutputFile &output, const char *path) {
    File file;
    try {
        output.Open(path ? path : "");
        file.reset(std::fopen(output.WritePath().c_str(), "wbe"));
    } catch (const XException &) {
    }
    if (!file)
        ThrowFormattedError(kPixelMapWriteFailed, "cannot open file '%s': %s", path, std::strerror(errno));
    return file;
}

// Closes `file` and completes `output`; a byte that did not reach it throws kPixelMapWriteFailed.
void Finish(File file, bool written, XSafeOutputFile &output) {
    std::FILE *stream = file.release();
    if (!written) {
        std::fclose(stream);
        output.Discard();
        XThrow(kPixelMapWriteFailed);
    }
    if (!output.CloseAndCommit(stream))
        XThrow(kPixelMapWriteFailed);
}

// Writes the first `count` samples of every pixel.
bool WriteSamples(std::FILE *file, const uint8_t *samples, int64_t pixels, int channels, int count) {
    if (count == channels)
        return std::fwrite(samples, 1, static_cast<size_t>(pixels * channels), file) ==
               static_cast<size_t>(pixels * channels);
    std::vector<uint8_t> row;
    constexpr int64_t kPixelsPerWrite = 4096;
    for (int64_t done = 0; done < pixels; done += kPixelsPerWrite) {
        const int64_t n = std::min(kPixelsPerWrite, pixels - done);
        row.clear();
        const uint8_t *p = samples + done * channels;
        for (int64_t i = 0; i < n; ++i, p += channels)
            row.insert(row.end(), p, p + count);
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size())
            return false;
    }
    return true;
}

} // namespace

void XPixelMap::WritePNM(const char *path) const {
    if (m_Channels != 1 && m_Channels != 2 && m_Channels != 4)
        ThrowError(kPixelMapCannotWriteChannels, "pixmap must be grayscale or rgb to write as pnm");
    XSafeOutputFile output;
    File file = OpenForWriting(output, path);
    bool written = std::fprintf(file.get(), m_Channels == 4 ? "P6\n" : "P5\n") > 0;
    written = std::fprintf(file.get(), "%d %d\n", m_Width, m_Height) > 0 && written;
    written = std::fprintf(file.get(), "255\n") > 0 && written;
    written =
        WriteSamples(file.get(), m_Samples, PixelCount(), m_Channels, m_Channels == 4 ? 3 : 1) && written;
    Finish(std::move(file), written, output);
}

void XPixelMap::WritePAM(const char *path, int saveAlpha) const {
    XSafeOutputFile output;
    File file = OpenForWriting(output, path);
    const int depth = m_Channels == 1 || (saveAlpha & 1) ? m_Channels : m_Channels - 1;
    std::FILE *f = file.get();
    bool written =
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\n", m_Width, m_Height, depth) > 0;
    if (m_ColorSpace && m_ColorSpace->GetName())
        written = std::fprintf(f, "# COLORSPACE %s\n", m_ColorSpace->GetName()) > 0 && written;
    const char *tupleType = nullptr;
    if (depth == 1)
        tupleType = "GRAYSCALE";
    else if (depth == 2 && m_Channels == 2)
        tupleType = "GRAYSCALE_ALPHA";
    else if (depth == 3 && m_Channels == 4)
        tupleType = "RGB";
    else if (depth == 4 && m_Channels == 4)
        tupleType = "RGB_ALPHA";
    if (tupleType)
        written = std::fprintf(f, "TUPLTYPE %s\n", tupleType) > 0 && written;
    written = std::fprintf(f, "ENDHDR\n") > 0 && written;
    written = WriteSamples(f, m_Samples, PixelCount(), m_Channels, depth) && written;
    Finish(std::move(file), written, output);
}

void XPixelMap::WritePNG(const char *path, int saveAlpha) const {
    if (m_Channels != 1 && m_Channels != 2 && m_Channels != 4)
        ThrowError(kPixelMapCannotWriteChannels, "pixmap must be grayscale or rgb to write as png");
    const int count = m_Channels == 1 || (saveAlpha & 1) ? m_Channels : m_Channels - 1;
    static constexpr uint8_t kColorTypes[5] = {0, 0, 4, 2, 6};

    // Every row: filter type 1 (Sub), then each sample minus the same sample of the pixel before it.
    const int64_t rowBytes = int64_t{count} * m_Width + 1;
    std::vector<uint8_t> raw(static_cast<size_t>(rowBytes * m_Height));
    for (int64_t y = 0; y < m_Height; ++y) {
        uint8_t *out = raw.data() + y * rowBytes;
        *out++ = 1;
        const uint8_t *p = m_Samples + y * m_Width * m_Channels;
        for (int64_t x = 0; x < m_Width; ++x, p += m_Channels)
            for (int c = 0; c < count; ++c)
                *out++ = static_cast<uint8_t>(x == 0 ? p[c] : p[c] - p[c - m_Channels]);
    }

    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        ThrowError(kPixelMapWriteFailed, "cannot compress image data");

    XSafeOutputFile output;
    File file = OpenForWriting(output, path);
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    StoreBigEndian32(StoreBigEndian32(header, static_cast<uint32_t>(m_Width)),
                     static_cast<uint32_t>(m_Height));
    header[8] = 8;
    header[9] = kColorTypes[count];
    header[10] = 0;
    header[11] = 0;
    header[12] = 0;
    bool written = std::fwrite(kSignature, 1, sizeof kSignature, file.get()) == sizeof kSignature;
    written = WritePNGChunk("IHDR", header, sizeof header, file.get()) && written;
    written = WritePNGChunk("IDAT", compressed.data(), compressedSize, file.get()) && written;
    written = WritePNGChunk("IEND", nullptr, 0, file.get()) && written;
    Finish(std::move(file), written, output);
}
