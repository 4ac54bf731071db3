// Runs the image readers over mutated copies of small image files made in code (PNG, JPEG, TIFF by the
// reference codecs and jxrlib; GIF, BMP, icon, WebP, JPEG 2000, PSD, TGA, SGI and OpenEXR by our encoders;
// an Apple icon, run-length TGA and SGI by the test builders), from a fixed seed, and prints how many inputs
// were decoded and which codes the others failed with. Meant for a sanitizer build: any finding aborts.
//
// mutate_image_readers [INPUTS] [SEED]

#include "FVUtil.h"
#include "HarnessArguments.h"
#include "ImageFixtures.h"
#include "SGIFileBuilder.h"
#include "TGAFileBuilder.h"
#include "XException.h"
#include "imageio/ImageDecoder.h"
#include "webp/WebPConversion.h"

#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <vector>

namespace {

// Run-length files, which our encoders do not write: TGA indices into a map with alpha, 16-bit SGI RGBA.
Bytes RunLengthTGA() {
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

std::vector<Bytes> Seeds() {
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

// One of five mutations: flipped bytes, a cut, a repeated piece, a run of 0xFF, or large 32-bit values.
Bytes Mutate(const Bytes &seed, std::mt19937 &random) {
    Bytes out = seed;
    const auto at = [&](size_t size) { return std::uniform_int_distribution<size_t>(0, size - 1)(random); };
    switch (random() % 5) {
    case 0:
        for (unsigned i = 0, n = 1 + random() % 8; i < n; ++i)
            out[at(out.size())] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
    case 1:
        out.resize(at(out.size()));
        break;
    case 2: {
        const size_t start = at(out.size());
        const size_t length = std::min<size_t>(out.size() - start, 1 + random() % 64);
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at(out.size())),
                   seed.begin() + static_cast<std::ptrdiff_t>(start),
                   seed.begin() + static_cast<std::ptrdiff_t>(start + length));
        break;
    }
    case 3:
        for (size_t i = at(out.size()), n = 1 + random() % 16; i < out.size() && n > 0; ++i, --n)
            out[i] = 0xFF;
        break;
    default:
        if (out.size() >= 4) {
            const size_t i = at(out.size() - 3);
            const uint32_t value = random() % 2 ? 0x7FFFFFFFu : random();
            for (int b = 0; b < 4; ++b)
                out[i + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
        }
        break;
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    int64_t inputs = 5000;
    uint32_t seed = 20261214;
    if ((argc > 1 && !ParseNumber(argv[1], inputs)) || (argc > 2 && !ParseNumber(argv[2], seed)) ||
        argc > 3) {
        std::fputs("usage: mutate_image_readers [INPUTS] [SEED]\n", stderr);
        return 2;
    }
    const std::vector<Bytes> seeds = Seeds();
    std::mt19937 random(seed);
    std::map<int, int64_t> codes;
    int64_t decoded = 0;
    const std::optional<std::filesystem::path> tiff = GetTemporaryURL();
    for (int64_t i = 0; i < inputs; ++i) {
        const Bytes input = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], random);
        if (DetectImageFileKind(input.data(), input.size()) == ImageFileKind::WebP && tiff) {
            WebPDecoderConfig config;
            WebPInitDecoderConfig(&config);
            std::error_code ignored;
            std::filesystem::remove(*tiff, ignored);
            if (DecodeWebPToTiffFile(input.data(), input.size(), config, *tiff) == 0 &&
                std::filesystem::exists(*tiff, ignored))
                ++decoded;
            else
                ++codes[kWebPFeaturesUnreadable];
            continue;
        }
        try {
            for (const DecodedFileImage &image : DecodeImageFile(input.data(), input.size()))
                if (image.samples.size() != static_cast<size_t>(image.BytesPerRow() * image.height))
                    return 1;
            ++decoded;
        } catch (const XException &error) {
            ++codes[error.code];
        }
    }
    std::printf("inputs=%lld seeds=%zu decoded=%lld", static_cast<long long>(inputs), seeds.size(),
                static_cast<long long>(decoded));
    for (const auto &[code, count] : codes)
        std::printf(" code%d=%lld", code, static_cast<long long>(count));
    std::printf("\n");
    return 0;
}
