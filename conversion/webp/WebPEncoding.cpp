/*
 * Loads a JPEG, PNG, TIFF or raw YUV 4:2:0 file into a libwebp picture, encodes it, and writes a
 * WebP file with the chosen ICC, EXIF and XMP metadata added. EncodeImageFileToWebP drives the
 * path. LoadPictureFromFile reads the bytes and either fills YUV planes, when the picture's size
 * is preset, or hands off to a per-format reader. Each reader gathers metadata first and then
 * converts the decoded samples through ImportImage. After WebPEncode, WriteWebPFileWithMetadata
 * rebuilds the RIFF container around the encoded chunks. Failures are reported on stderr and
 * returned as false or a nonzero code.
 */
#include "webp/WebPConversion.h"

#include "ByteOrder.h"
#include "XException.h"
#include "image/TIFFMemoryFile.h"
#include "image/XPNGDecoder.h"
#include "imageio/ImageDecoder.h"
#include "imageio/readers/ImageDecoders.h"
#include "imageio/readers/JPEGMarkers.h"
#include "kit/SourceFileBytes.h"
#include "kit/WriteDataFile.h"
#include "pixmap/XPixelBudgetCheck.h"
#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

// Signature that opens an XMP APP1 segment; it is matched and stripped together with its NUL, so
// the kept XMP starts at the packet.
constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kXMPSignatureSize = sizeof kXMPSignature; // with its NUL: 29 bytes

// Imports straight RGBA or RGB rows made from the decoded image; gray becomes RGB.
bool ImportImage(const DecodedFileImage &image, WebPPicture &picture, bool keepAlpha) {
    // CMYK samples are not converted; such an image makes the import fail.
    if (image.model == ImageColorModel::CMYK)
        return false;
    // Alpha is written out only when the caller wants it and the image has it; otherwise 3-byte
    // RGB rows are built, while any source alpha still un-premultiplies the colour below.
    const bool alpha = keepAlpha && image.hasAlpha;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                              static_cast<size_t>(channels));
    // The source bytes per pixel come from the decoded image and can differ from the 3 or 4 output
    // bytes, so the two pointers advance separately.
    const int in = image.BytesPerPixel();
    const uint8_t *source = image.samples.data();
    uint8_t *target = rows.data();
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    for (size_t i = 0; i < pixels; ++i, source += in, target += channels) {
        // Without alpha, a is 255 and the formula returns each value unchanged: value 200 gives
        // (51000+127)/255 = 200. With a = 128 and value 64: (16320+64)/128 = 128. Zero alpha gives
        // 0, and min keeps rounding from passing 255.
        const int a = image.hasAlpha ? source[3] : 255;
        for (int c = 0; c < 3; ++c) {
            // Gray images repeat their one sample into R, G and B.
            const int value = image.model == ImageColorModel::Gray ? source[0] : source[c];
            // Premultiplied samples back to straight ones.
            target[c] = static_cast<uint8_t>(a == 0 ? 0 : std::min(255, (value * 255 + a / 2) / a));
        }
        if (alpha)
            target[3] = static_cast<uint8_t>(a);
    }
    // The size must be set before the import calls, which take the row stride as width times the
    // output bytes per pixel.
    picture.width = image.width;
    picture.height = image.height;
    return alpha ? WebPPictureImportRGBA(&picture, rows.data(), image.width * 4) != 0
                 : WebPPictureImportRGB(&picture, rows.data(), image.width * 3) != 0;
}

// Raw YUV 4:2:0 planes of the picture's size.
bool ReadYUV(const std::vector<uint8_t> &bytes, WebPPicture &picture) {
    // Input is packed as the Y plane, then U, then V, with chroma at half size rounded up. For
    // 5x3: luma 15, chroma width 3, chroma 3*2 = 6, so at least 15 + 12 = 27 bytes; extra bytes
    // are ignored.
    const size_t lumaSize = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    const size_t chromaWidth = static_cast<size_t>(picture.width + 1) / 2;
    const size_t chromaSize = chromaWidth * (static_cast<size_t>(picture.height + 1) / 2);
    if (bytes.size() < lumaSize + 2 * chromaSize)
        return false;
    // Allocation must make YUV planes, so use_argb is cleared first; if the caller asked for ARGB,
    // the planes are converted after copying.
    const bool argb = picture.use_argb != 0;
    picture.use_argb = 0;
    if (!WebPPictureAlloc(&picture))
        return false;
    // Rows are copied one at a time because the allocated planes have their own strides while the
    // input rows are tightly packed.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.y + y * picture.y_stride, bytes.data() + static_cast<size_t>(y) * picture.width,
                    static_cast<size_t>(picture.width));
    for (int y = 0; y < (picture.height + 1) / 2; ++y) {
        std::memcpy(picture.u + y * picture.uv_stride, bytes.data() + lumaSize + y * chromaWidth,
                    chromaWidth);
        std::memcpy(picture.v + y * picture.uv_stride, bytes.data() + lumaSize + chromaSize + y * chromaWidth,
                    chromaWidth);
    }
    return !argb || WebPPictureYUVAToARGB(&picture);
}

// Appends one RIFF chunk: four-character code, little-endian 32-bit payload size, payload, and one
// zero pad byte when the size is odd; the stored size excludes the pad.
void PutChunk(std::vector<uint8_t> &file, const char *fourcc, const std::vector<uint8_t> &payload) {
    file.insert(file.end(), fourcc, fourcc + 4);
    uint8_t size[4];
    StoreLittleEndian32(size, static_cast<uint32_t>(payload.size()));
    file.insert(file.end(), size, size + 4);
    file.insert(file.end(), payload.begin(), payload.end());
    if (payload.size() & 1)
        file.push_back(0);
}

} // namespace

// Collects EXIF, XMP and a multi-segment ICC profile from the JPEG markers; malformed ICC segments
// make it return false, with any EXIF or XMP already stored.
bool ReadJPEGMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata) {
    std::map<int, std::vector<uint8_t>> iccSegments;
    int expectedCount = 0;
    bool consistent = true;
    ForEachJPEGMarker(bytes, length, [&](uint8_t marker, const uint8_t *data, size_t dataLength) {
        // Only the first Exif APP1 segment is kept, without its 6-byte header; dataLength > 6
        // skips empty ones.
        if (marker == 0xE1 && dataLength > 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
            if (!metadata.exif.empty())
                std::fprintf(stderr, "Ignoring additional '%s' marker\n", "Exif");
            else
                metadata.exif.assign(data + 6, data + dataLength);
        } else if (marker == 0xE1 && dataLength > kXMPSignatureSize &&
                   std::memcmp(data, kXMPSignature, kXMPSignatureSize) == 0) {
            if (!metadata.xmp.empty())
                std::fprintf(stderr, "Ignoring additional '%s' marker\n", "XMP");
            else
                metadata.xmp.assign(data + kXMPSignatureSize, data + dataLength);
        } else if (marker == 0xE2 && dataLength > 14 && std::memcmp(data, "ICC_PROFILE\0", 12) == 0) {
            // ICC APP2 header: 12-byte identifier, then this segment's 1-based sequence number and
            // the total segment count, one byte each.
            const int number = data[12];
            const int count = data[13];
            const size_t payload = dataLength - 14;
            if (number == 0 || count == 0 || payload == 0) {
                std::fprintf(stderr, "[ICCP] size (%d) / count (%d) / sequence number (%d) cannot be 0!\n",
                             static_cast<int>(payload), count, number);
                // Returning false records the inconsistency; the check after the walk turns it
                // into failure.
                return consistent = false;
            }
            if (expectedCount == 0)
                expectedCount = count;
            if (count != expectedCount) {
                std::fprintf(stderr, "[ICCP] Inconsistent segment count (%d / %d)!\n", expectedCount, count);
                return consistent = false;
            }
            if (iccSegments.count(number)) {
                std::fprintf(stderr, "[ICCP] Duplicate segment number (%d)!\n", number);
                return consistent = false;
            }
            iccSegments[number].assign(data + 14, data + dataLength);
        }
        return true;
    });
    if (!consistent)
        return false;
    if (!iccSegments.empty()) {
        // Numbers are unique and at least 1, so they are exactly 1..n when the highest equals the
        // count found: segments 1, 2 and 4 give highest 4, found 3, and fail.
        const int highest = iccSegments.rbegin()->first;
        const int found = static_cast<int>(iccSegments.size());
        if (found != highest) {
            std::fprintf(stderr, "[ICCP] Discontinuous segments, expected: %d actual: %d!\n", highest, found);
            return false;
        }
        if (highest != expectedCount) {
            std::fprintf(stderr, "[ICCP] Segment count: %d does not match expected: %d!\n", highest,
                         expectedCount);
            return false;
        }
        // std::map iterates in ascending sequence number, so the profile is joined in order.
        for (const auto &[number, segment] : iccSegments)
            metadata.iccp.insert(metadata.iccp.end(), segment.begin(), segment.end());
    }
    return true;
}

bool ReadJpegPicture(const std::filesystem::path &, const std::vector<uint8_t> &bytes, WebPPicture &picture,
                     WebPMetadata *metadata) {
    // Metadata is read before decoding, and && skips the decode when that fails. JPEG is always
    // imported without alpha.
    bool loaded = false;
    try {
        loaded = (!metadata || ReadJPEGMetadata(bytes.data(), bytes.size(), *metadata)) &&
                 ImportImage(DecodeJPEGImage(bytes.data(), bytes.size()), picture, false);
    } catch (const XException &) {
        loaded = false;
    }
    if (metadata && !loaded)
        std::fprintf(stderr, "Error extracting JPEG metadata!\n");
    return loaded;
}

bool ReadPngPicture(const std::filesystem::path &, const std::vector<uint8_t> &bytes, WebPPicture &picture,
                    bool keepAlpha, WebPMetadata *metadata) {
    if (metadata && !ReadPNGMetadata(bytes.data(), bytes.size(), *metadata)) {
        std::fprintf(stderr, "Error extracting PNG metadata!\n");
        return false;
    }
    // The decoder records its failure code here so the catch can print its text.
    int failure = 0;
    try {
        return ImportImage(DecodePNGImage(bytes.data(), bytes.size(), &failure), picture, keepAlpha);
    } catch (const XException &) {
        std::fprintf(stderr, "libpng error: %s\n", PNGErrorText(failure));
        return false;
    }
}

bool ReadTiffPicture(const std::filesystem::path &path, const std::vector<uint8_t> &bytes,
                     WebPPicture &picture, bool keepAlpha, WebPMetadata *metadata) {
    // The TIFF is opened here only to count directories and read the dimensions before the full
    // decode.
    TIFFMemoryFile file{bytes.data(), bytes.size(), 0};
    const TIFFHandle tiff = OpenTIFFInMemory(file);
    if (!tiff) {
        std::fprintf(stderr, "Error! Cannot open TIFF file '%s'\n", path.c_str());
        return false;
    }
    const int directories = TIFFNumberOfDirectories(tiff.get());
    if (directories > 1)
        std::fprintf(stderr,
                     "Warning: multi-directory TIFF files are not supported.\n"
                     "Only the first will be used, %d will be ignored.\n",
                     directories - 1);
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        std::fprintf(stderr, "Error! Cannot retrieve TIFF image dimensions.\n");
        return false;
    }
    try {
        // Rejects a width*height*4 RGBA buffer that the pixel budget would not allow, before
        // metadata or decoding.
        XPixelBudgetCheck(width, height, 4, kAllocationFailed);
    } catch (const XException &) {
        std::fprintf(stderr, "Error allocating TIFF RGBA memory!\n");
        return false;
    }
    if (metadata && !ReadTIFFMetadata(bytes.data(), bytes.size(), *metadata)) {
        std::fprintf(stderr, "Error extracting TIFF metadata!\n");
        return false;
    }
    try {
        // Only the first directory is read.
        const ImageDecodeLimits limits{.maxImages = 1};
        DecodedFileImage first;
        // The sink moves the decoded image into first, which ImportImage reads once the decode
        // returns.
        const DecodedImageSink keep = [&first](DecodedFileImage &&image, bool) {
            first = std::move(image);
            return false;
        };
        DecodedImageHandOver out(limits, keep, false);
        DecodeTIFFImages(bytes.data(), bytes.size(), out);
        return ImportImage(first, picture, keepAlpha);
    } catch (const XException &error) {
        // Only an allocation failure gets its own message; any other decode error just returns
        // false.
        if (error.code == kAllocationFailed)
            std::fprintf(stderr, "Error allocating TIFF RGBA memory!\n");
        return false;
    }
}

bool LoadPictureFromFile(const std::filesystem::path &path, WebPPicture &picture, bool keepAlpha,
                         WebPMetadata *metadata) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadSourceFileBytes(path);
    } catch (const XException &) {
        std::fprintf(stderr, "Error! Cannot open input file '%s'\n", path.c_str());
        return false;
    }
    // A caller that presets width and height marks the input as raw YUV, which skips format
    // detection and metadata.
    if (picture.width > 0 && picture.height > 0)
        return ReadYUV(bytes, picture);
    bool loaded = false;
    // Unknown file kinds leave loaded false and reach the error message.
    switch (DetectImageFileKind(bytes.data(), bytes.size())) {
    case ImageFileKind::JPEG:
        loaded = ReadJpegPicture(path, bytes, picture, metadata);
        break;
    case ImageFileKind::PNG:
        loaded = ReadPngPicture(path, bytes, picture, keepAlpha, metadata);
        break;
    case ImageFileKind::TIFF:
        loaded = ReadTiffPicture(path, bytes, picture, keepAlpha, metadata);
        break;
    default:
        break;
    }
    if (!loaded)
        std::fprintf(stderr, "Error! Could not process file %s\n", path.c_str());
    return loaded;
}

// Builds a RIFF WebP file from encoded, itself a complete WebP file, adding ICCP, EXIF and XMP
// chunks as asked; writtenFlags reports which were added.
bool WriteWebPFileWithMetadata(std::vector<uint8_t> &file, const WebPPicture &picture,
                               const std::vector<uint8_t> &encoded, const WebPMetadata &metadata,
                               int metadataFlags, int *writtenFlags) {
    // Cleared first so that every failure path reports nothing written.
    if (writtenFlags)
        *writtenFlags = 0;
    // At least the 12-byte RIFF header and an 8-byte chunk header are needed to read the first
    // chunk code at offset 12.
    if (encoded.size() < 20)
        return false;
    // A flag counts only when its payload is non-empty.
    const bool exif = (metadataFlags & kWebPMetadataEXIF) && !metadata.exif.empty();
    const bool icc = (metadataFlags & kWebPMetadataICC) && !metadata.iccp.empty();
    const bool xmp = (metadataFlags & kWebPMetadataXMP) && !metadata.xmp.empty();
    const auto chunkSize = [](const std::vector<uint8_t> &payload) {
        return uint64_t{8} + payload.size() + (payload.size() & 1);
    };
    const uint64_t added = (exif ? chunkSize(metadata.exif) : 0) + (icc ? chunkSize(metadata.iccp) : 0) +
                           (xmp ? chunkSize(metadata.xmp) : 0);
    // With nothing to add, the encoded file is copied unchanged.
    if (added == 0) {
        file = encoded;
        return true;
    }
    const bool hasVP8X = std::memcmp(encoded.data() + 12, "VP8X", 4) == 0;
    // The RIFF size counts all bytes after its 8-byte header; without an extended header one is
    // added, 8 bytes of chunk header plus 10 of payload = 18.
    const uint64_t riffSize = encoded.size() + added - 8 + (hasVP8X ? 0 : 18);
    if (riffSize > 0xFFFFFFF6u) {
        std::fprintf(stderr, "Error! Addition of metadata would exceed container size limit.\n");
        return false;
    }
    // Extended-header flag bits for ICC, EXIF and XMP; the alpha bit 0x10 is kept or set below.
    const uint8_t metadataBits =
        static_cast<uint8_t>((icc ? 0x20 : 0) | (exif ? 0x08 : 0) | (xmp ? 0x04 : 0));
    file.assign({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
    StoreLittleEndian32(file.data() + 4, static_cast<uint32_t>(riffSize));
    size_t imageStart = 12;
    if (hasVP8X) {
        if (encoded.size() < 30)
            return false;
        file.insert(file.end(), encoded.begin() + 12, encoded.begin() + 30);
        // Byte 20 is the first payload byte of the copied extended chunk (12 + 8) and holds its
        // flags; bits already set, such as alpha, stay.
        file[20] |= metadataBits;
        imageStart = 30;
    } else {
        // A lossless stream tells in its header whether its alpha is used.
        const bool lossless = std::memcmp(encoded.data() + 12, "VP8L", 4) == 0;
        // A VP8L payload starts at byte 20 with a one-byte signature, then width-1 and height-1 in
        // 14 bits each and the alpha bit at bit 28, which is 0x10 of byte 24. A lossy file without
        // an extended header gets no alpha flag.
        const uint8_t alpha = lossless && (encoded[24] & 0x10) ? 0x10 : 0;
        uint8_t chunk[18] = {'V', 'P', '8', 'X', 10, 0, 0, 0, static_cast<uint8_t>(metadataBits | alpha)};
        // Canvas size is stored minus one as 24-bit little-endian: width 640 gives 639 = 0x00027F,
        // bytes 7F 02 00.
        const uint32_t w = static_cast<uint32_t>(picture.width - 1);
        const uint32_t h = static_cast<uint32_t>(picture.height - 1);
        chunk[12] = static_cast<uint8_t>(w);
        chunk[13] = static_cast<uint8_t>(w >> 8);
        chunk[14] = static_cast<uint8_t>(w >> 16);
        chunk[15] = static_cast<uint8_t>(h);
        chunk[16] = static_cast<uint8_t>(h >> 8);
        chunk[17] = static_cast<uint8_t>(h >> 16);
        file.insert(file.end(), chunk, chunk + 18);
    }
    // ICCP must precede the image chunks and EXIF and XMP follow them, so the image chunks are
    // spliced in between.
    if (icc)
        PutChunk(file, "ICCP", metadata.iccp);
    file.insert(file.end(), encoded.begin() + static_cast<std::ptrdiff_t>(imageStart), encoded.end());
    if (exif)
        PutChunk(file, "EXIF", metadata.exif);
    if (xmp)
        PutChunk(file, "XMP ", metadata.xmp);
    if (writtenFlags)
        *writtenFlags =
            (icc ? kWebPMetadataICC : 0) | (exif ? kWebPMetadataEXIF : 0) | (xmp ? kWebPMetadataXMP : 0);
    return true;
}

int EncodeImageFileToWebP(const std::filesystem::path &inputPath, const std::filesystem::path &outputPath,
                          const WebPConfig &config, int metadataFlags) {
    const XSourceFileGuard source(inputPath);
    WebPMetadata metadata;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return kWebPPictureInitFailed;
    // From here the release guard frees the picture on every return.
    const WebPPictureRelease release{&picture};
    if (!WebPValidateConfig(&config))
        return kWebPConfigInvalid;
    // Lossless and sharp-YUV encoding take ARGB input; otherwise the import converts to YUV
    // planes.
    picture.use_argb = config.lossless || config.use_sharp_yuv;
    // WebPPictureInit leaves width and height zero, so input is always detected by format here.
    // Metadata is gathered only when some flag asks for it.
    if (!LoadPictureFromFile(inputPath, picture, true, metadataFlags ? &metadata : nullptr))
        return kWebPInputUnreadable;
    // The file is made in its folder: no folder there, no output.
    std::error_code error;
    // Checked before encoding; an empty output path skips this check and, after encoding, the
    // write as well.
    if (!outputPath.empty() &&
        !std::filesystem::is_directory(outputPath.has_parent_path() ? outputPath.parent_path() : ".", error))
        return kWebPOutputNotCreated;
    // Set up before WebPEncode; the encoded bytes are read from it through Bytes() afterwards.
    const WebPPictureMemoryOutput output(picture);
    if (!WebPEncode(&config, &picture))
        return kWebPEncodeFailed;
    if (outputPath.empty())
        return 0;
    std::vector<uint8_t> file;
    const std::vector<uint8_t> encoded = output.Bytes();
    // With no flags, metadata stays empty and the encoded file is written unchanged.
    if (!WriteWebPFileWithMetadata(file, picture, encoded, metadata, metadataFlags, nullptr))
        return kWebPWriteFailed;
    if (!WriteDataFile(outputPath, file))
        return kWebPWriteFailed;
    return 0;
}
