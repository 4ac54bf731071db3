// The WebP encoder tool: reads a PNG, JPEG or TIFF file (or raw YUV 4:2:0 with -s), encodes it with the
// options given and writes the WebP file with the metadata asked for.
#include "FVProgramEntry.h"
#include "ToolArguments.h"
#include "kit/WriteDataFile.h"
#include "webp/WebPConversion.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Short help always; the option list only for -H or -longhelp.
void Help(bool longHelp) {
    std::printf("Usage:\n\n");
    std::printf("   cwebp [options] -q quality input.png -o output.webp\n\n");
    std::printf("where quality is between 0 (poor) to 100 (very good).\n");
    std::printf("Typical value is around 80.\n\n");
    std::printf("Try -longhelp for an exhaustive list of advanced options.\n");
    if (!longHelp)
        return;
    std::printf("\nOptions:\n"
                "  -h / -help ............. short help\n"
                "  -H / -longhelp ......... long help\n"
                "  -o <string> ............ output file name (\"-\" for standard output)\n"
                "  -d <file.pgm> .......... dump the compressed output (PGM file)\n"
                "  -print_psnr ............ print the PSNR of the output\n"
                "  -print_ssim ............ print the SSIM of the output\n"
                "  -print_lsim ............ print the local similarity of the output\n"
                "  -short ................. condense printed messages\n"
                "  -s <int> <int> ......... input is raw YUV 4:2:0 of this width and height\n"
                "  -m <int> ............... compression method (0=fast, 6=slowest)\n"
                "  -q <float> ............. quality factor (0:small..100:big)\n"
                "  -alpha_q <int> ......... transparency-compression quality (0..100)\n"
                "  -alpha_method <int> .... transparency-compression method (0..1)\n"
                "  -alpha_cleanup ......... drop the colour of transparent pixels\n"
                "  -blend_alpha <hex> ..... blend colours against this background colour\n"
                "  -alpha_filter <string> . alpha filtering: none, fast or best\n"
                "  -noalpha ............... discard any transparency information\n"
                "  -lossless .............. encode the image without any loss\n"
                "  -hint <string> ......... image kind: photo, picture or graph\n"
                "  -size <int> ............ target size (in bytes)\n"
                "  -psnr <float> .......... target PSNR (in dB, typically 42)\n"
                "  -sns <int> ............. spatial noise shaping (0:off, 100:max)\n"
                "  -f <int> ............... filter strength (0=off..100)\n"
                "  -af .................... auto-adjust the filter strength\n"
                "  -jpeg_like ............. roughly match the size of a JPEG\n"
                "  -mt .................... use several threads where possible\n"
                "  -low_memory ............ reduce memory use (slower encoding)\n"
                "  -strong ................ strong filtering (default)\n"
                "  -nostrong .............. simple filtering\n"
                "  -sharpness <int> ....... filter sharpness (0:most .. 7:least sharp)\n"
                "  -pass <int> ............ analysis passes (1..10)\n"
                "  -pre <int> ............. pre-processing filter\n"
                "  -segments <int> ........ number of segments (1..4)\n"
                "  -partition_limit <int> . limit the quality to fit the 512k limit on the first partition\n"
                "  -map <int> ............. print a map of extra information\n"
                "  -crop <x> <y> <w> <h> .. crop the picture\n"
                "  -resize <w> <h> ........ resize the picture (after any cropping)\n"
                "  -noasm ................. use no processor-specific code\n"
                "  -version ............... print the version number and exit\n"
                "  -progress .............. report encoding progress\n"
                "  -quiet ................. do not print anything\n"
                "  -preset <string> ....... default, photo, picture, drawing, icon or text (comes first)\n"
                "  -metadata <string> ..... comma-separated list of metadata to copy: all, none, exif, "
                "icc, xmp (default none)\n"
                "  -v ..................... verbose\n");
}

// Reads a comma-separated list into metadata flag bits, left to right: "all" sets every bit,
// "none" clears them, the others add one bit. "none,exif" gives EXIF alone, while "exif,none"
// gives nothing. An empty list is accepted as 0; an unknown or empty token, as in "exif,,icc",
// fails.
bool ParseMetadata(std::string_view list, int &flags) {
    flags = 0;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view token = list.substr(0, comma);
        if (token == "all")
            flags = kWebPMetadataEXIF | kWebPMetadataICC | kWebPMetadataXMP;
        else if (token == "none")
            flags = 0;
        else if (token == "exif")
            flags |= kWebPMetadataEXIF;
        else if (token == "icc")
            flags |= kWebPMetadataICC;
        else if (token == "xmp")
            flags |= kWebPMetadataXMP;
        else
            return false;
        // A trailing comma ends the loop without an empty token, so "exif," is accepted.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return true;
}

// Looks the name up in a fixed table; case matters, and a miss leaves preset as it was and returns
// false.
bool PresetOf(std::string_view name, WebPPreset &preset) {
    static constexpr std::pair<std::string_view, WebPPreset> kPresets[] = {
        {"default", WEBP_PRESET_DEFAULT}, {"photo", WEBP_PRESET_PHOTO}, {"picture", WEBP_PRESET_PICTURE},
        {"drawing", WEBP_PRESET_DRAWING}, {"icon", WEBP_PRESET_ICON},   {"text", WEBP_PRESET_TEXT}};
    for (const auto &[known, value] : kPresets)
        if (known == name) {
            preset = value;
            return true;
        }
    return false;
}

// Encoder progress hook: rewrites one stderr line per report using the input name stored in
// user_data; returning 1 lets the encoding go on.
int ProgressReport(int percent, const WebPPicture *picture) {
    std::fprintf(stderr, "[%s]: %3d %%      \r", static_cast<const char *>(picture->user_data), percent);
    return 1;
}

// The encoded file decoded again into a picture of the source's kind, for the distortion figures.
bool DecodedPicture(const std::vector<uint8_t> &file, WebPPicture &picture) {
    int width = 0;
    int height = 0;
    // Decodes to a fresh RGBA buffer, 4 bytes a pixel, which is imported and then freed, so the
    // picture holds its own copy.
    uint8_t *rgba = WebPDecodeRGBA(file.data(), file.size(), &width, &height);
    if (!rgba)
        return false;
    picture.width = width;
    picture.height = height;
    // ARGB storage is chosen before the import so the samples land in the picture's argb plane.
    picture.use_argb = 1;
    const bool imported = WebPPictureImportRGBA(&picture, rgba, width * 4) != 0;
    WebPFree(rgba);
    return imported;
}

// Compares the picture given to the encoder with the written file decoded again; type 0 is PSNR, 1
// SSIM, 2 the local similarity. values[0..3] hold B, G, R and A and values[4] the total; short
// output prints only the total. When any step fails nothing is printed.
void PrintDistortion(const WebPPicture &source, const std::vector<uint8_t> &file, int type,
                     bool shortOutput) {
    WebPPicture decoded;
    WebPPictureInit(&decoded);
    WebPPicture original;
    WebPPictureInit(&original);
    float values[5] = {};
    // The copy is turned to ARGB when it holds YUV, so both sides are compared in the same sample
    // layout.
    if (DecodedPicture(file, decoded) && WebPPictureCopy(&source, &original) &&
        (original.use_argb || WebPPictureYUVAToARGB(&original)) &&
        WebPPictureDistortion(&original, &decoded, type, values)) {
        const char *name = type == 0 ? "PSNR" : type == 1 ? "SSIM" : "LSIM";
        if (shortOutput)
            std::fprintf(stderr, "%.2f\n", values[4]);
        else
            std::fprintf(stderr, "%s: B:%.2f G:%.2f R:%.2f A:%.2f  Total:%.2f\n", name, values[0], values[1],
                         values[2], values[3], values[4]);
    }
    // Both pictures are freed whether or not the comparison ran.
    WebPPictureFree(&decoded);
    WebPPictureFree(&original);
}

} // namespace

int main(int argc, char **argv) {
    SetProgramMallocThresholds();
    // With no arguments at all only the short help is shown, and the exit is a success.
    if (argc == 1) {
        Help(false);
        return 0;
    }
    WebPConfig config;
    WebPPicture picture;
    // Either init fails when header and library versions differ.
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        std::fprintf(stderr, "Error! Version mismatch!\n");
        return 1;
    }
    const char *input = nullptr;
    const char *output = nullptr;
    const char *dump = nullptr;
    int metadataFlags = 0;
    int distortion = -1;
    bool keepAlpha = true;
    bool quiet = false;
    bool shortOutput = false;
    bool verbose = false;
    bool progress = false;
    bool alphaCleanup = false;
    int blendColor = -1;
    int crop[4] = {0, 0, 0, 0};
    bool cropAsked = false;
    int resize[2] = {0, 0};
    bool resizeAsked = false;
    int yuvSize[2] = {0, 0};
    // True when `count` values follow position i: with argc 3, "-q" at position 2 has none, so it
    // prints the error and fails.
    const auto needs = [&](int i, int count) {
        if (i + count >= argc) {
            std::fprintf(stderr, "Error! Missing argument for option '%s'.\n", argv[i]);
            return false;
        }
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        bool ok = true;
        // These consume the next argument, moving i past it, and fail on a missing value or one
        // that is not wholly a number.
        const auto intArg = [&](int &value) { return needs(i, 1) && ParseToolNumber(argv[++i], value); };
        const auto floatArg = [&](float &value) { return needs(i, 1) && ParseToolNumber(argv[++i], value); };
        // Both help forms exit with success before anything else is read.
        if (option == "-h" || option == "-help" || option == "-H" || option == "-longhelp") {
            Help(option == "-H" || option == "-longhelp");
            return 0;
        } else if (option == "-version") {
            const int version = WebPGetEncoderVersion();
            std::printf("%d.%d.%d\n", (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
            return 0;
        } else if (option == "-o") {
            ok = needs(i, 1);
            if (ok)
                output = argv[++i];
        } else if (option == "-d") {
            // -d names a PGM file for the decoded result; it is written only after the WebP file
            // is built.
            ok = needs(i, 1);
            if (ok)
                dump = argv[++i];
        } else if (option == "-q") {
            ok = floatArg(config.quality);
        } else if (option == "-alpha_q") {
            ok = intArg(config.alpha_quality);
        } else if (option == "-alpha_method") {
            ok = intArg(config.alpha_compression);
        } else if (option == "-alpha_filter") {
            ok = needs(i, 1);
            // Unknown modes set the filter to 2 but then fail the option, which stops the program.
            const std::string_view mode = ok ? argv[++i] : "";
            config.alpha_filtering = mode == "none" ? 0 : mode == "fast" ? 1 : 2;
            ok = ok && (mode == "none" || mode == "fast" || mode == "best");
        } else if (option == "-alpha_cleanup") {
            alphaCleanup = true;
        } else if (option == "-blend_alpha") {
            ok = needs(i, 1);
            const char *text = ok ? argv[++i] : "";
            const char *end = text + std::strlen(text);
            // Hex digits with an optional "0x" prefix: "0xff8800" gives 16746496. Values above
            // 0x7FFFFFFF do not fit an int and fail.
            const auto result =
                std::from_chars(text + (std::strncmp(text, "0x", 2) == 0 ? 2 : 0), end, blendColor, 16);
            ok = ok && result.ec == std::errc() && result.ptr == end;
        } else if (option == "-noalpha") {
            keepAlpha = false;
        } else if (option == "-lossless") {
            config.lossless = 1;
        } else if (option == "-hint") {
            ok = needs(i, 1);
            const std::string_view hint = ok ? argv[++i] : "";
            // An unknown hint becomes WEBP_HINT_DEFAULT, which is then rejected, so the default
            // cannot be named here.
            config.image_hint = hint == "photo"     ? WEBP_HINT_PHOTO
                                : hint == "picture" ? WEBP_HINT_PICTURE
                                : hint == "graph"   ? WEBP_HINT_GRAPH
                                                    : WEBP_HINT_DEFAULT;
            ok = ok && config.image_hint != WEBP_HINT_DEFAULT;
        } else if (option == "-m") {
            ok = intArg(config.method);
        } else if (option == "-size") {
            ok = intArg(config.target_size);
        } else if (option == "-psnr") {
            ok = floatArg(config.target_PSNR);
        } else if (option == "-sns") {
            ok = intArg(config.sns_strength);
        } else if (option == "-f") {
            ok = intArg(config.filter_strength);
        } else if (option == "-af") {
            config.autofilter = 1;
        } else if (option == "-jpeg_like") {
            config.emulate_jpeg_size = 1;
        } else if (option == "-mt") {
            config.thread_level = 1;
        } else if (option == "-low_memory") {
            config.low_memory = 1;
        } else if (option == "-strong") {
            config.filter_type = 1;
        } else if (option == "-nostrong") {
            config.filter_type = 0;
        } else if (option == "-sharpness") {
            ok = intArg(config.filter_sharpness);
        } else if (option == "-pass") {
            ok = intArg(config.pass);
        } else if (option == "-pre") {
            ok = intArg(config.preprocessing);
        } else if (option == "-segments") {
            ok = intArg(config.segments);
        } else if (option == "-partition_limit") {
            ok = intArg(config.partition_limit);
        } else if (option == "-map") {
            // A positive value makes main allot one byte per 16x16 block for the encoder and print
            // them as a grid at the end.
            ok = intArg(picture.extra_info_type);
        } else if (option == "-s") {
            // Both sizes must parse and be above zero.
            ok = intArg(yuvSize[0]) && intArg(yuvSize[1]) && yuvSize[0] > 0 && yuvSize[1] > 0;
        } else if (option == "-crop") {
            cropAsked = true;
            // Reads the four values in order, stopping at the first that fails.
            for (int &value : crop)
                ok = ok && intArg(value);
        } else if (option == "-resize") {
            resizeAsked = true;
            ok = intArg(resize[0]) && intArg(resize[1]);
        } else if (option == "-preset") {
            WebPPreset preset = WEBP_PRESET_DEFAULT;
            // WebPConfigPreset starts the config over from the preset's defaults, using the
            // quality set so far; settings given earlier are replaced, hence the help's advice to
            // give -preset first.
            ok = needs(i, 1) && PresetOf(argv[++i], preset) &&
                 WebPConfigPreset(&config, preset, config.quality);
        } else if (option == "-metadata") {
            // -metadata replaces any earlier list rather than adding to it, since ParseMetadata
            // starts from 0.
            ok = needs(i, 1) && ParseMetadata(argv[++i], metadataFlags);
        } else if (option == "-print_psnr" || option == "-print_ssim" || option == "-print_lsim") {
            // 0 is PSNR, 1 SSIM, 2 local similarity; the last of these options wins.
            distortion = option == "-print_psnr" ? 0 : option == "-print_ssim" ? 1 : 2;
        } else if (option == "-short") {
            shortOutput = true;
        } else if (option == "-quiet") {
            quiet = true;
        } else if (option == "-progress") {
            progress = true;
        } else if (option == "-v") {
            verbose = true;
        } else if (option == "-noasm") {
            // The library picks its own code paths.
        } else if (!option.empty() && option[0] == '-' && option != "-") {
            std::fprintf(stderr, "Unknown option '%s'\n", argv[i]);
            return 1;
        } else {
            // A lone "-" is taken as the input name, as is any word not starting with '-'; a later
            // one replaces an earlier.
            input = argv[i];
        }
        if (!ok) {
            std::fprintf(stderr, "Error! Could not process option '%s'.\n", std::string(option).c_str());
            return 1;
        }
    }
    // The input check comes after the loop, so options may follow the input name.
    if (!input) {
        std::fprintf(stderr, "No input file specified!\n");
        Help(false);
        return 1;
    }
    // Checks the combined settings against the library's ranges, such as a quality above 100 or a
    // method above 6.
    if (!WebPValidateConfig(&config)) {
        std::fprintf(stderr, "Error! Invalid configuration.\n");
        return 1;
    }
    const WebPPictureRelease release{&picture};
    // The -s size, zero when not given, is set on the picture before loading, so the loader sees
    // it.
    picture.width = yuvSize[0];
    picture.height = yuvSize[1];
    // ARGB storage is asked for lossless or sharp-YUV encoding, and whenever a distortion figure
    // is to be printed.
    picture.use_argb = config.lossless || config.use_sharp_yuv || distortion >= 0;
    WebPMetadata metadata;
    // Metadata is collected only when some kind was asked for with -metadata.
    if (!LoadPictureFromFile(input, picture, keepAlpha, metadataFlags ? &metadata : nullptr)) {
        std::fprintf(stderr, "Error! Cannot read input picture file '%s'\n", input);
        return 1;
    }
    if (verbose)
        std::fprintf(stderr, "File:      %s\nDimension: %d x %d\n", input, picture.width, picture.height);
    // blendColor stays -1 unless -blend_alpha gave a value.
    if (blendColor >= 0)
        WebPBlendAlpha(&picture, static_cast<uint32_t>(blendColor));
    if (alphaCleanup)
        WebPCleanupTransparentArea(&picture);
    // Crop comes before resize, so -resize sizes the cropped picture.
    if ((cropAsked && !WebPPictureCrop(&picture, crop[0], crop[1], crop[2], crop[3])) ||
        (resizeAsked && !WebPPictureRescale(&picture, resize[0], resize[1]))) {
        std::fprintf(stderr, "Error! Cannot crop or resize the picture.\n");
        return 1;
    }
    WebPPicture source;
    WebPPictureInit(&source);
    const WebPPictureRelease sourceRelease{&source};
    // The copy keeps the picture as handed to the encoder, after crop and resize, for the later
    // comparison; it is taken before WebPEncode, which may change the picture's samples.
    if (distortion >= 0 && !WebPPictureCopy(&picture, &source))
        return 1;
    const WebPPictureMemoryOutput memory(picture);
    WebPAuxStats stats;
    // The encoder fills these figures; they are read for the lossless-feature and segment lines.
    picture.stats = &stats;
    std::vector<uint8_t> extraInfo;
    if (picture.extra_info_type > 0) {
        // One byte per 16x16 block, counts rounded up: a 100 x 50 picture needs 7 x 4 = 28 bytes.
        extraInfo.resize(static_cast<size_t>((picture.width + 15) / 16) *
                         static_cast<size_t>((picture.height + 15) / 16));
        picture.extra_info = extraInfo.data();
    }
    // -quiet turns off the progress hook even when -progress was given.
    if (progress && !quiet) {
        picture.progress_hook = ProgressReport;
        picture.user_data = const_cast<char *>(input);
    }
    // The error code comes from the picture, where the encoder leaves it.
    if (!WebPEncode(&config, &picture)) {
        std::fprintf(stderr, "Error! Cannot encode picture as WebP\nError code: %d\n", picture.error_code);
        return 1;
    }
    const std::vector<uint8_t> encoded = memory.Bytes();
    std::vector<uint8_t> file;
    int written = 0;
    // Wraps the encoded stream with the chosen metadata into the file; `written` reports which
    // kinds went in, for the summary line.
    if (!WriteWebPFileWithMetadata(file, picture, encoded, metadata, metadataFlags, &written))
        return 1;
    // Without -o the file is built but not written anywhere.
    if (output && !WriteDataFile(output, file)) {
        std::fprintf(stderr, "Error! Cannot open output file '%s'\n", output);
        return 1;
    }
    if (dump) {
        WebPDecoderConfig decoder;
        bool dumped = WebPInitDecoderConfig(&decoder);
        // The dump decodes the finished file into YUV planes and saves them with the PGM writer.
        decoder.output.colorspace = MODE_YUV;
        // A failed init, decode or save ends the run with exit code 1, though any -o file was
        // already written.
        dumped = dumped && WebPDecode(file.data(), file.size(), &decoder) == VP8_STATUS_OK &&
                 SaveDecodedImage(decoder.output, WebPOutputFormat::PGM, dump);
        WebPFreeDecBuffer(&decoder.output);
        if (!dumped)
            return 1;
    }
    if (!quiet) {
        // The sizes printed are of the whole file, metadata included.
        if (shortOutput)
            std::fprintf(stderr, "%d\n", static_cast<int>(file.size()));
        else
            std::fprintf(stderr, "Output:    %d bytes (%s), %d x %d%s%s%s\n", static_cast<int>(file.size()),
                         config.lossless ? "lossless" : "lossy", picture.width, picture.height,
                         (written & kWebPMetadataICC) ? ", ICC" : "",
                         (written & kWebPMetadataEXIF) ? ", EXIF" : "",
                         (written & kWebPMetadataXMP) ? ", XMP" : "");
        // Feature names for lossless output, segment figures only for verbose lossy output; short
        // output prints neither.
        if (config.lossless && !shortOutput && stats.lossless_features) {
            std::fprintf(stderr, "Lossless features used:");
            // Bit n of lossless_features names kFeatures[n]: 5 (bits 0 and 2) prints PREDICTION
            // and SUBTRACT-GREEN.
            static constexpr const char *kFeatures[] = {"PREDICTION", "CROSS-COLOR-TRANSFORM",
                                                        "SUBTRACT-GREEN", "PALETTE"};
            for (int bit = 0; bit < 4; ++bit)
                if (stats.lossless_features & (1 << bit))
                    std::fprintf(stderr, " %s", kFeatures[bit]);
            std::fprintf(stderr, "\n");
        } else if (!config.lossless && !shortOutput && verbose) {
            // Verbose lossy runs print the size and quantizer of each of the four segments.
            std::fprintf(stderr, "                 segments:");
            for (int segment = 0; segment < 4; ++segment)
                std::fprintf(stderr, " %d", stats.segment_size[segment]);
            std::fprintf(stderr, "\n                quantizer:");
            for (int segment = 0; segment < 4; ++segment)
                std::fprintf(stderr, " %d", stats.segment_quant[segment]);
            std::fprintf(stderr, "\n");
        }
        // This notice is skipped under -short, which prints just the size.
        if (!output && !shortOutput)
            std::fprintf(stderr, "No output file specified (no -o flag). Encoding will\n"
                                 "be performed, but its results discarded.\n");
        // Printed only when not quiet, since this whole block is skipped under -quiet.
        if (distortion >= 0)
            PrintDistortion(source, file, distortion, shortOutput);
        if (!extraInfo.empty() && !shortOutput)
            for (int y = 0; y < (picture.height + 15) / 16; ++y) {
                for (int x = 0; x < (picture.width + 15) / 16; ++x)
                    std::fprintf(stderr, "%c",
                                 '0' + extraInfo[static_cast<size_t>(y * ((picture.width + 15) / 16) + x)] %
                                           10);
                std::fprintf(stderr, "\n");
            }
    }
    return 0;
}
