// WebP files: encoding a PNG, JPEG or TIFF file into WebP with libwebp (with EXIF, ICC and XMP chunks when
// asked), and decoding WebP into an uncompressed TIFF file that the image readers take. Results are codes;
// diagnostics go to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include <webp/decode.h>
#include <webp/encode.h>

inline constexpr int kWebPPictureInitFailed = -301;
inline constexpr int kWebPConfigInvalid = -302;
inline constexpr int kWebPInputUnreadable = -303;
inline constexpr int kWebPOutputNotCreated = -304;
inline constexpr int kWebPEncodeFailed = -305;
inline constexpr int kWebPWriteFailed = -306;
inline constexpr int kWebPDecoderConfigFailed = -233;
inline constexpr int kWebPFeaturesUnreadable = -234;

// Metadata flag bits.
inline constexpr int kWebPMetadataEXIF = 1;
inline constexpr int kWebPMetadataICC = 2;
inline constexpr int kWebPMetadataXMP = 4;

// Metadata payloads read from an input file.
struct WebPMetadata {
    std::vector<uint8_t> exif;
    std::vector<uint8_t> iccp;
    std::vector<uint8_t> xmp;
};

// Frees a picture when the scope ends.
struct WebPPictureRelease {
    WebPPicture *picture;
    ~WebPPictureRelease() { WebPPictureFree(picture); }
};

// A memory writer set as the picture's output, cleared when the scope ends.
struct WebPPictureMemoryOutput {
    explicit WebPPictureMemoryOutput(WebPPicture &picture) {
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
    }
    ~WebPPictureMemoryOutput() { WebPMemoryWriterClear(&writer); }
    WebPPictureMemoryOutput(const WebPPictureMemoryOutput &) = delete;
    WebPPictureMemoryOutput &operator=(const WebPPictureMemoryOutput &) = delete;

    std::vector<uint8_t> Bytes() const { return {writer.mem, writer.mem + writer.size}; }

    WebPMemoryWriter writer;
};

// Decoded-image output formats of SaveDecodedImage.
enum class WebPOutputFormat { PNG = 0, PAM = 1, PPM = 2, PGM = 3, BMP = 4, TIFF = 5, YUV = 6, AlphaPGM = 7 };

// Encodes the file at `inputPath` under `config` into `outputPath` (written whole through a temporary file
// beside it, or nothing when the path is empty). 0 on success, else one of -301 to -306.
int EncodeImageFileToWebP(const std::filesystem::path &inputPath, const std::filesystem::path &outputPath,
                          const WebPConfig &config, int metadataFlags);
// Fills the picture from a PNG, JPEG or TIFF file chosen by its first bytes, or from raw YUV 4:2:0 planes
// when the picture already has a size. True when it was filled.
bool LoadPictureFromFile(const std::filesystem::path &path, WebPPicture &picture, bool keepAlpha,
                         WebPMetadata *metadata);
// The metadata markers of a JPEG file: EXIF (APP1), XMP (APP1) and the ICC profile (APP2 segments in
// order). False after printing why when they are inconsistent.
bool ReadJPEGMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata);
// The metadata of a PNG file: EXIF and XMP from its text chunks ("Raw profile type exif", "Raw profile type
// APP1", "Raw profile type xmp" through ParseRawProfile, "XML:com.adobe.xmp" as it is) and the ICC profile of
// its iCCP chunk. False after printing why when a chunk cannot be read.
bool ReadPNGMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata);
// The ICC profile and XMP packet of a TIFF file's first directory (its EXIF is not read: a warning says so).
// False when the file cannot be opened.
bool ReadTIFFMetadata(const uint8_t *bytes, size_t length, WebPMetadata &metadata);
// A raw profile of a PNG text chunk: a newline, the profile type, a newline, the decimal length, a newline,
// then as many bytes as pairs of hexadecimal digits (newlines between pairs ignored). False, printing a
// missing newline, when malformed.
bool ParseRawProfile(std::string_view text, std::vector<uint8_t> &payload);

// The WebP file of `encoded` bytes with the chosen metadata chunks in a VP8X container, or the bytes
// unchanged when none is chosen or present. `writtenFlags` receives the flags written. False when the
// encoded stream is too short or the container would pass its size limit.
bool WriteWebPFileWithMetadata(std::vector<uint8_t> &file, const WebPPicture &picture,
                               const std::vector<uint8_t> &encoded, const WebPMetadata &metadata,
                               int metadataFlags, int *writtenFlags);

// Decodes WebP bytes and writes them as an uncompressed TIFF file at `tiffPath`; -234 when the features
// cannot be read, otherwise 0 (the file is missing when decoding failed).
int DecodeWebPToTiffFile(const uint8_t *bytes, size_t length, WebPDecoderConfig &config,
                         const std::filesystem::path &tiffPath);
// Decodes into the configuration's output as RGBA; -234 when the features cannot be read, otherwise 0.
int DecodeWebPToBuffer(const uint8_t *bytes, size_t length, WebPDecoderConfig &config);
// The image size; -233 or -234 on failure, otherwise 0.
int GetWebPImageSize(const uint8_t *bytes, size_t length, int &width, int &height);
// The 210-byte header and rows of the uncompressed TIFF file of a decoded RGB or premultiplied RGBA
// buffer.
std::vector<uint8_t> MakeUncompressedTIFF(const WebPDecBuffer &buffer);
// Writes a decoded buffer in `format` to `path` ("-" is standard output): PNG, PAM (RGBA), PPM (RGB), BMP and
// TIFF from RGB or RGBA buffers, the gray image of the planes and raw planes from YUV buffers, the alpha
// plane of either. False, printing why, when the buffer's mode does not fit the format or writing fails.
bool SaveDecodedImage(const WebPDecBuffer &buffer, WebPOutputFormat format,
                      const std::filesystem::path &path);
