/*
 * Builds the seed files for the image readers in a fixed order, with one or more files per format.
 * PNG, JPEG and TIFF come from the reference libraries with varied depth, colour type,
 * interlacing, progressive coding, compression, tiling and CMYK. Most other formats come from our
 * encoders at 12 x 9, and the Apple icon and the run-length TGA and SGI files are put together by
 * the test builders.
 */
#include "ImageReaderSamples.h"

#include "SGIFileBuilder.h"
#include "TGAFileBuilder.h"

#include <png.h>
#include <tiffio.h>

namespace {

// Run-length files, which our encoders do not write: TGA indices into a map with alpha, 16-bit SGI RGBA.
Bytes RunLengthTGA() {
    // Runs of six pixels alternate: an even run repeats one index (i / 6 % 16) and an odd run
    // changes at each pixel (i % 16), so the data has both kinds of run. For example, i = 0..5
    // give 0 and i = 6..11 give 6..11. Every index is below 16, the number of map entries.
    Bytes indices(12 * 9);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i / 6 % 2 ? i % 16 : i / 6 % 16);
    return TGAFile({.imageType = 9,
                    .depth = 8,
                    .descriptor = 0x28,
                    .width = 12,
                    .height = 9,
                    .map = PatternBytes(16 * 4, 3),
                    .mapDepth = 32,
                    .data = TGARunLengthPackets(indices, 1)});
}

Bytes RunLengthSGI() {
    const Bytes pattern = PatternBytes(12 * 9 * 4, 5);
    std::vector<uint16_t> samples(pattern.size());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint16_t>(i / 5 % 2 ? pattern[i] * 257 : 0x1234);
    return SGIFile(
        {.storage = 1, .bytesPerSample = 2, .width = 12, .height = 9, .channels = 4, .samples = samples});
}

} // namespace

std::vector<Bytes> ImageReaderSamples() {
    std::vector<Bytes> seeds;
    for (const PNGSpec &spec :
         {PNGSpec{5, 3, 8, PNG_COLOR_TYPE_RGB, 0, false}, PNGSpec{9, 9, 1, PNG_COLOR_TYPE_GRAY, 1, true},
          PNGSpec{4, 4, 16, PNG_COLOR_TYPE_RGBA, 0, false},
          PNGSpec{7, 5, 4, PNG_COLOR_TYPE_PALETTE, 1, true}})
        seeds.push_back(WritePNGWithLibpng(spec));
    for (const JPEGSpec &spec : {JPEGSpec(JPEGKind::RGB, 16, 8, 1, 300, 300), JPEGSpec(JPEGKind::CMYK, 8, 8),
                                 JPEGSpec(JPEGKind::Gray, 9, 7, 0, 1, 1, {}, true)})
        seeds.push_back(WriteJPEGWithLibjpeg(spec));
    for (const TIFFSpec &spec : {TIFFSpec{TIFFColor::RGB, 8, COMPRESSION_NONE, false, 5, 4},
                                 TIFFSpec{TIFFColor::RGBA, 8, COMPRESSION_ADOBE_DEFLATE, true, 20, 18},
                                 TIFFSpec{TIFFColor::CMYK, 8, COMPRESSION_LZW, false, 4, 4, false},
                                 TIFFSpec{TIFFColor::CMYK, 16, COMPRESSION_NONE, false, 5, 3, false}})
        seeds.push_back(WriteTIFFWithLibtiff(spec));
    for (const char *type : {"com.compuserve.gif", "com.microsoft.bmp", "com.microsoft.ico",
                             "org.webmproject.webp", "public.jpeg-2000"})
        seeds.push_back(WriteWithOurEncoder(type, 12, 9));
    seeds.push_back(WriteWithOurEncoder("com.adobe.photoshop-image", 12, 9));
    // The mask is 256 bytes, one for each pixel of the 16 x 16 entry, and all of them are 200, so
    // the alpha is partial.
    seeds.push_back(ICNSFile({{"is32", ClassicIconPlanes()},
                              {"s8mk", Bytes(256, 200)},
                              {"icp4", WriteWithOurEncoder("public.png", 16, 16)}}));
    for (const char *type : {"com.truevision.tga-image", "com.sgi.sgi-image"})
        seeds.push_back(WriteWithOurEncoder(type, 12, 9));
    seeds.push_back(RunLengthTGA());
    seeds.push_back(RunLengthSGI());
    seeds.push_back(WriteWithOurEncoder("com.ilm.openexr-image", 12, 9));
    seeds.push_back(WriteJPEGXRWithJxrlib(PatternBytes(12 * 9 * 4, 9), 12, 9, 4));
    return seeds;
}
