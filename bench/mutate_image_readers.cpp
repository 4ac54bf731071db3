// Runs the image readers over mutated copies of small image files made in code (PNG, JPEG, TIFF by the
// reference codecs and jxrlib; GIF, BMP, icon, WebP, JPEG 2000, PSD, TGA, SGI and OpenEXR by our encoders;
// an Apple icon, run-length TGA and SGI by the test builders), from a fixed seed, and prints how many inputs
// were decoded and which codes the others failed with. Meant for a sanitizer build: any finding aborts.
//
// mutate_image_readers [INPUTS] [SEED]

#include "FVUtil.h"
#include "HarnessArguments.h"
#include "ImageReaderSamples.h"
#include "ProgramUsage.h"
#include "XException.h"
#include "imageio/ImageDecoder.h"
#include "webp/WebPConversion.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>
#include <vector>

namespace {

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
    const ProgramUsage usage(argc, argv, "mutate_image_readers [INPUTS] [SEED]");
    const auto operands = usage.Operands(0, 2);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    int64_t inputs = 5000;
    uint32_t seed = 20261214;
    if ((operands->size() > 0 && !ParseNumber((*operands)[0], inputs)) ||
        (operands->size() > 1 && !ParseNumber((*operands)[1], seed)))
        return usage.Wrong();
    const std::vector<Bytes> seeds = ImageReaderSamples();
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
