// Image files made in the tests with the reference libraries (libpng, libjpeg, libtiff, jxrlib) and by
// hand, and small helpers to look at decoded maps.
#pragma once

#include "pixmap/XPixelMap.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Deterministic test samples.
Bytes PatternBytes(size_t count, uint32_t seed);

// One PNG chunk: big-endian length, type, data and CRC-32.
Bytes PNGChunk(const char *type, const Bytes &data);
Bytes PNGHeaderData(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0);
Bytes ZlibCompress(const Bytes &raw);
// The PNG signature followed by `chunks`.
Bytes PNGFile(const std::vector<Bytes> &chunks);
// A whole file from raw (filtered) rows: signature, IHDR, the extra chunks, one IDAT and IEND.
Bytes SimplePNG(uint32_t width, uint32_t height, int depth, int colorType, const Bytes &rawRows,
                const std::vector<Bytes> &extraChunks = {});

struct PNGSpec {
    int width;
    int height;
    int depth;
    int colorType;
    int interlace;
    bool transparency; // a tRNS chunk matching the first pixel (gray, RGB) or palette alphas
};
// A PNG written by libpng from pattern samples; `samples` receives the packed rows it was given.
Bytes WritePNGWithLibpng(const PNGSpec &spec, Bytes *samples = nullptr);
// libpng's reading of a PNG as 8-bit RGBA rows (16-bit samples keep their high byte), not premultiplied.
Bytes ReadPNGWithLibpng(const Bytes &file, int &width, int &height);

enum class JPEGKind { Gray, RGB, CMYK, CMYKWithoutAdobe, TwoComponents };
struct JPEGSpec {
    JPEGSpec(JPEGKind kind, int width, int height, int densityUnit = 0, int xDensity = 1, int yDensity = 1,
             Bytes exif = {}, bool progressive = false)
        : kind(kind), width(width), height(height), densityUnit(densityUnit), xDensity(xDensity),
          yDensity(yDensity), exif(std::move(exif)), progressive(progressive) {}

    JPEGKind kind;
    int width;
    int height;
    int densityUnit; // JFIF density
    int xDensity;
    int yDensity;
    Bytes exif; // APP1 payload written after the JFIF marker when not empty
    bool progressive;
};
// A JPEG written by libjpeg from pattern samples.
Bytes WriteJPEGWithLibjpeg(const JPEGSpec &spec);
// libjpeg's own decoding of a JPEG: interleaved samples as the library delivers them.
Bytes ReadJPEGWithLibjpeg(const Bytes &file, int &components);

enum class TIFFColor { Gray, RGB, RGBA, CMYK };
struct TIFFSpec {
    TIFFColor color;
    int bits;        // 8 or 16
    int compression; // COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE
    bool tiled;
    int width;
    int height;
    bool resolution = true;
    int resolutionUnit = 2;
    float xResolution = 300;
    float yResolution = 150;
};
// A TIFF written by libtiff from pattern samples; `samples` receives the 8-bit samples it stands for (16-bit
// files hold each of them times 257).
Bytes WriteTIFFWithLibtiff(const TIFFSpec &spec, Bytes *samples = nullptr);

// A JPEG XR file written by jxrlib's encoder (lossless) from interleaved 8-bit samples of `channels`
// components: 1 gray, 3 RGB, 4 RGBA (alpha last) or, with `cmyk`, CMYK.
Bytes WriteJPEGXRWithJxrlib(const Bytes &samples, int width, int height, int channels, bool cmyk = false,
                            float resolution = 96);

// x / 255 rounded, as the maps premultiply.
int Mul255(int x, int y);

// A `width` x `height` file of the type identifier written by our own encoder from pattern samples with
// straight alpha; empty when the encoder refuses.
Bytes WriteWithOurEncoder(const char *type, int width, int height);

// An Apple icon file holding the (four-character type, data) entries in order.
Bytes ICNSFile(const std::vector<std::pair<std::string, Bytes>> &entries);
// The run-length planes of a 16 x 16 classic colour entry ('is32'): red is 16 * x on the first row and 255
// below it, green 0, blue 128.
Bytes ClassicIconPlanes();
