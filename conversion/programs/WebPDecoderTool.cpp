// The WebP decoder tool: decodes a WebP file at once or incrementally and saves it as PNG (the default),
// PAM, PPM, BMP, TIFF, PGM of the planes, raw YUV or the alpha plane.
#include "FVProgramEntry.h"
#include "ToolArguments.h"
#include "XException.h"
#include "kit/SourceFileBytes.h"
#include "webp/WebPConversion.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Usage text on standard output, shown for -h and after an unknown option or a missing input.
void Help() {
    std::printf("Usage: dwebp in_file [options] [-o out_file]\n\n"
                "Use following options to convert into alternate image formats:\n"
                "  -pam ......... save the raw RGBA samples as a color PAM\n"
                "  -ppm ......... save the raw RGB samples as a color PPM\n"
                "  -bmp ......... save as uncompressed BMP format\n"
                "  -tiff ........ save as uncompressed TIFF format\n"
                "  -pgm ......... save the raw YUV samples as a grayscale PGM\n"
                "                 file with IMC4 layout\n"
                "  -yuv ......... save the raw YUV samples in flat layout\n"
                "\n Other options are:\n"
                "  -version ..... print version number and exit\n"
                "  -nofancy ..... don't use the fancy YUV420 upscaler\n"
                "  -nofilter .... disable in-loop filtering\n"
                "  -nodither .... disable dithering\n"
                "  -dither <d> .. dithering strength (in 0..100)\n"
                "  -mt .......... use multi-threading\n"
                "  -crop <x> <y> <w> <h> ... crop output with the given rectangle\n"
                "  -scale <w> <h> .......... scale the output (*after* any cropping)\n"
                "  -alpha ....... only save the alpha plane\n"
                "  -incremental . use incremental decoding (useful for tests)\n"
                "  -h ........... this help message\n"
                "  -v ........... verbose (e.g. print encoding/decoding times)\n"
                "  -noasm ....... disable all assembly optimizations\n");
}

// Picks the decoder's sample layout for the output format. PAM always gets RGBA and PPM plain RGB,
// and TIFF gets premultiplied rgbA when the image has alpha. The plane formats get YUV, with an
// alpha plane when there is one, and the rest, such as PNG or BMP, get RGBA or RGB by alpha. An
// opaque image saved as PNG thus decodes as MODE_RGB.
WEBP_CSP_MODE ModeOf(WebPOutputFormat format, bool alpha) {
    switch (format) {
    case WebPOutputFormat::PAM:
        return MODE_RGBA;
    case WebPOutputFormat::PPM:
        return MODE_RGB;
    case WebPOutputFormat::TIFF:
        return alpha ? MODE_rgbA : MODE_RGB;
    case WebPOutputFormat::PGM:
    case WebPOutputFormat::YUV:
    case WebPOutputFormat::AlphaPGM:
        return alpha ? MODE_YUVA : MODE_YUV;
    default:
        return alpha ? MODE_RGBA : MODE_RGB;
    }
}

// Feeds the bytes to an incremental decoder in pieces.
VP8StatusCode DecodeIncrementally(const std::vector<uint8_t> &bytes, WebPDecoderConfig &config) {
    // With no bytes at first and the config given, the decoded image lands in config.output, which
    // main frees at the end.
    WebPIDecoder *decoder = WebPIDecode(nullptr, 0, &config);
    if (!decoder)
        return VP8_STATUS_OUT_OF_MEMORY;
    VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
    constexpr size_t kPiece = 4096;
    // Pieces of 4096 bytes go in while the decoder wants more; OK or any error ends the loop.
    // 10000 bytes go in as 4096, 4096 and 1808. Empty input, or input that ends too soon, returns
    // VP8_STATUS_NOT_ENOUGH_DATA.
    for (size_t at = 0; at < bytes.size() && status == VP8_STATUS_NOT_ENOUGH_DATA; at += kPiece)
        status = WebPIAppend(decoder, bytes.data() + at, std::min(kPiece, bytes.size() - at));
    WebPIDelete(decoder);
    return status;
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    WebPDecoderConfig config;
    // Also fails when the header and library versions do not match, hence the message.
    if (!WebPInitDecoderConfig(&config)) {
        std::fprintf(stderr, "Library version mismatch!\n");
        return 1;
    }
    const char *input = nullptr;
    const char *output = nullptr;
    WebPOutputFormat format = WebPOutputFormat::PNG;
    bool incremental = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        bool ok = true;
        // Consumes the next argument as a whole number; false when there is none or it is not a
        // number.
        const auto intArg = [&](int &value) { return i + 1 < argc && ParseToolNumber(argv[++i], value); };
        if (option == "-h" || option == "-help") {
            Help();
            return 0;
        } else if (option == "-o") {
            // -o with no file after it fails as a bad option.
            ok = i + 1 < argc;
            if (ok)
                output = argv[++i];
        } else if (option == "-version") {
            const int version = WebPGetDecoderVersion();
            // The version is packed one byte per part, highest first: 0x010302 prints as 1.3.2.
            std::printf("%d.%d.%d\n", (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
            return 0;
        } else if (option == "-pam") {
            format = WebPOutputFormat::PAM;
        } else if (option == "-ppm") {
            format = WebPOutputFormat::PPM;
        } else if (option == "-bmp") {
            format = WebPOutputFormat::BMP;
        } else if (option == "-tiff") {
            format = WebPOutputFormat::TIFF;
        } else if (option == "-pgm") {
            format = WebPOutputFormat::PGM;
        } else if (option == "-yuv") {
            format = WebPOutputFormat::YUV;
        } else if (option == "-alpha") {
            format = WebPOutputFormat::AlphaPGM;
        } else if (option == "-nofancy") {
            config.options.no_fancy_upsampling = 1;
        } else if (option == "-nofilter") {
            config.options.bypass_filtering = 1;
        } else if (option == "-nodither") {
            config.options.dithering_strength = 0;
        } else if (option == "-dither") {
            ok = intArg(config.options.dithering_strength);
        } else if (option == "-mt") {
            config.options.use_threads = 1;
        } else if (option == "-crop") {
            // Up to four numbers are read, stopping at the first that fails, which ends the
            // program.
            config.options.use_cropping = 1;
            ok = intArg(config.options.crop_left) && intArg(config.options.crop_top) &&
                 intArg(config.options.crop_width) && intArg(config.options.crop_height);
        } else if (option == "-scale") {
            config.options.use_scaling = 1;
            ok = intArg(config.options.scaled_width) && intArg(config.options.scaled_height);
        } else if (option == "-incremental") {
            incremental = true;
        } else if (option == "-v") {
            verbose = true;
        } else if (option == "-noasm") {
            // The library picks its own code paths.
        } else if (!option.empty() && option[0] == '-') {
            std::fprintf(stderr, "Unknown option '%s'\n", argv[i]);
            Help();
            return 1;
        } else {
            // A word not starting with '-', the empty one included, is the input; a later one
            // replaces an earlier.
            input = argv[i];
        }
        // A missing or unparsable value ends the program before any decoding.
        if (!ok) {
            std::fprintf(stderr, "Error! Could not process option '%s'.\n", argv[i]);
            return 1;
        }
    }
    if (!input) {
        std::fprintf(stderr, "missing input file!!\n");
        Help();
        return 1;
    }
    std::vector<uint8_t> bytes;
    try {
        // ReadSourceFileBytes reports failure by throwing XException.
        bytes = ReadSourceFileBytes(input);
    } catch (const XException &) {
        std::fprintf(stderr, "cannot open input file '%s'\n", input);
        return 1;
    }
    // Fills config.input with the size, alpha, animation and format figures used below.
    if (WebPGetFeatures(bytes.data(), bytes.size(), &config.input) != VP8_STATUS_OK) {
        std::fprintf(stderr, "Status: %d\n", static_cast<int>(VP8_STATUS_BITSTREAM_ERROR));
        return 1;
    }
    if (config.input.has_animation)
        std::fprintf(stderr, "Error! Decoding of an animated WebP file is not supported.\n"
                             "       Use webpmux to extract the individual frames or\n"
                             "       vwebp to view this image.\n");
    // The alpha output needs an alpha plane to save.
    if (format == WebPOutputFormat::AlphaPGM && !config.input.has_alpha) {
        std::fprintf(stderr, "The image has no alpha plane.\n");
        return 1;
    }
    // The layout must be set before decoding, since the decoder produces samples in it.
    config.output.colorspace = ModeOf(format, config.input.has_alpha);
    // Both paths decode the same bytes with the same config; only the way the data is fed differs.
    const VP8StatusCode status =
        incremental ? DecodeIncrementally(bytes, config) : WebPDecode(bytes.data(), bytes.size(), &config);
    bool saved = false;
    if (status != VP8_STATUS_OK) {
        std::fprintf(stderr, "Decoding of %s failed.\nStatus: %d\n", input, static_cast<int>(status));
    } else {
        // Format 1 is shown as lossy, 2 as lossless, anything else as mixed.
        if (verbose)
            std::fprintf(stderr, "Decoded %s. Dimensions: %d x %d %s. Format: %s.\n", input,
                         config.output.width, config.output.height,
                         config.input.has_alpha ? " (with alpha)" : "",
                         config.input.format == 2   ? "lossless"
                         : config.input.format == 1 ? "lossy"
                                                    : "mixed");
        // Without -o nothing is saved and the run still counts as a success; with -o the exit code
        // follows SaveDecodedImage.
        saved = !output || SaveDecodedImage(config.output, format, output);
        if (!output)
            std::fprintf(stderr, "Nothing written; use -o flag to save the result as e.g. PNG.\n");
    }
    // The decoded buffer is freed on every path that reaches here, decode failure included.
    WebPFreeDecBuffer(&config.output);
    return saved ? 0 : 1;
}
