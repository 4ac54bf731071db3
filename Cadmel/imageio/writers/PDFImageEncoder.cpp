/*
 * Writes a raster as a one-page PDF whose page shows the image at its resolution and EXIF
 * orientation. The objects go out in a fixed order: catalog, pages, page, contents, image and its
 * length, then the soft mask if there is one. A CountingSink records where each object starts so
 * the cross-reference table at the end can list those offsets. Colour samples are deflated
 * straight into the image stream, so its length goes out afterwards as its own object. Alpha is
 * deflated into memory and written as a soft mask image after the colour stream is closed.
 */
#include "imageio/writers/ImageEncoders.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace {

// Object numbers of the file.
constexpr int kCatalog = 1;
constexpr int kPages = 2;
constexpr int kPage = 3;
constexpr int kContents = 4;
constexpr int kImage = 5;
// Holds the image stream's length, which is known only once the stream has been written.
constexpr int kImageLength = 6;
// Written only when the raster has alpha.
constexpr int kSoftMask = 7;

// Page sides in points outside this range fall back to 72 dots per inch.
constexpr double kSmallestSide = 0.01;
constexpr double kLargestSide = 1e7;

// A number as PDF writes it: fixed notation, at most four decimals, no exponent, whatever the locale.
std::string Number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    // Example: 612.5 prints as 612.5000 and is trimmed to 612.5; 72 gives 72.0000, then 72., then
    // 72; -0.00001 gives -0.0000 and ends as 0.
    while (text.back() == '0')
        text.remove_suffix(1);
    if (text.back() == '.')
        text.remove_suffix(1);
    return text == "-0" ? std::string("0") : std::string(text);
}

// The sink with the count of bytes written, for the cross-reference table.
class CountingSink {
public:
    explicit CountingSink(ImageSink &sink) : m_Sink(sink) {}
    bool Write(const void *bytes, size_t length) {
        // The offset counts the bytes even when the write fails; callers stop at the first false.
        m_Offset += length;
        return m_Sink.Write(bytes, length);
    }
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    uint64_t Offset() const { return m_Offset; }

private:
    ImageSink &m_Sink;
    uint64_t m_Offset = 0;
};

// A zlib stream that hands its output on in pieces.
class Deflater {
public:
    // If the init fails, m_Ready stays false and every Add returns false.
    Deflater() { m_Ready = deflateInit(&m_Stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater() {
        if (m_Ready)
            deflateEnd(&m_Stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Compresses `length` bytes (the last ones when `finish` is set), passing the output to `out`, which
    // returns false to stop. False on failure.
    template <typename Out> bool Add(const uint8_t *bytes, size_t length, bool finish, Out &&out) {
        if (!m_Ready)
            return false;
        // zlib's next_in is not const, but deflate only reads the input.
        m_Stream.next_in = const_cast<Bytef *>(bytes);
        m_Stream.avail_in = static_cast<uInt>(length);
        for (;;) {
            uint8_t chunk[16384];
            m_Stream.next_out = chunk;
            m_Stream.avail_out = sizeof chunk;
            const int status = deflate(&m_Stream, finish ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                return false;
            const size_t made = sizeof chunk - m_Stream.avail_out;
            if (made > 0 && !out(chunk, made))
                return false;
            // Without finish, the call is done once all input is consumed and deflate left room in
            // the output, so it had nothing more to emit; with finish, the loop runs until deflate
            // reports the end of the stream.
            if (finish ? status == Z_STREAM_END : m_Stream.avail_in == 0 && m_Stream.avail_out != 0)
                return true;
        }
    }

private:
    z_stream m_Stream{};
    bool m_Ready = false;
};

// The matrix that draws the unit square of the stored image upright on a page of the turned size, `w` x
// `h` being the stored image's size in points: the first row is the top, the right, the bottom or the left
// of the page as the EXIF orientation says.
std::string ImageMatrix(int32_t orientation, double w, double h) {
    std::array<double, 6> m;
    // The six numbers are a PDF cm matrix [a b c d e f] that maps unit-square point (x, y) to (a x
    // + c y + e, b x + d y + f). Example for orientation 6 with w 200 and h 100: the page is 100
    // wide and 200 tall, and the image's top-left corner (0, 1) goes to (100, 200), the page's top
    // right.
    switch (orientation) {
    case 2:
        m = {-w, 0, 0, h, w, 0};
        break;
    case 3:
        m = {-w, 0, 0, -h, w, h};
        break;
    case 4:
        m = {w, 0, 0, -h, 0, h};
        break;
    case 5:
        m = {0, -w, -h, 0, h, w};
        break;
    case 6:
        m = {0, -w, h, 0, 0, w};
        break;
    case 7:
        m = {0, w, h, 0, 0, 0};
        break;
    case 8:
        m = {0, w, -h, 0, h, 0};
        break;
    default:
        m = {w, 0, 0, h, 0, 0};
        break;
    }
    // q and Q save and restore the graphics state around the drawing of /Im0.
    std::string text = "q";
    for (const double value : m)
        text += " " + Number(value);
    return text + " cm /Im0 Do Q\n";
}

// The side in points of `pixels` at `dpi`, or at 72 dots per inch when that is not a usable size.
double SideInPoints(int32_t pixels, double dpi, bool hasResolution) {
    // Example: 300 pixels at 150 dpi give 144 points; a dpi of 0 gives infinity, so the side falls
    // back to 300 points.
    const double side = hasResolution ? pixels * 72.0 / dpi : pixels;
    return std::isfinite(side) && side >= kSmallestSide && side <= kLargestSide ? side : pixels;
}

class PDFImageEncoder : public ImageEncoder {
public:
    bool Accepts(ImageColorModel) const override { return true; }

private:
    bool Write(const ImageRaster &raster, const ImageProperties &properties,
               ImageSink &target) const override {
        const bool resolution = properties.HasResolution();
        const double w = SideInPoints(raster.width, properties.dpiWidth, resolution);
        const double h = SideInPoints(raster.height, properties.dpiHeight, resolution);
        const int32_t orientation = properties.HasOrientation() ? properties.orientation : 1;
        // Orientations 5 to 8 turn the image a quarter turn, so the page's width and height swap.
        const bool turned = orientation >= 5;
        const bool alpha = raster.HasAlpha();
        const char *space = raster.model == ImageColorModel::Gray   ? "/DeviceGray"
                            : raster.model == ImageColorModel::CMYK ? "/DeviceCMYK"
                                                                    : "/DeviceRGB";
        // Shared by the image and the soft mask, which have the same pixel size.
        const std::string size =
            " /Width " + std::to_string(raster.width) + " /Height " + std::to_string(raster.height);
        const std::string contents = ImageMatrix(orientation, w, h);

        CountingSink sink(target);
        // Indexed by object number; entry 0 is unused because object 0 is the free head of the
        // table.
        uint64_t offsets[kSoftMask + 1] = {};
        // Records the offset before writing the "n 0 obj" line, so the table points at the
        // object's first byte.
        const auto begin = [&](int number) {
            offsets[number] = sink.Offset();
            return sink.Write(std::to_string(number) + " 0 obj\n");
        };
        // The image dictionary's Length refers to object 6, because the compressed size is known
        // only after the stream ends.
        bool ok = sink.Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") && begin(kCatalog) &&
                  sink.Write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n") && begin(kPages) &&
                  sink.Write("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n") && begin(kPage) &&
                  sink.Write("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(turned ? h : w) + " " +
                             Number(turned ? w : h) +
                             "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>\nendobj\n") &&
                  begin(kContents) &&
                  sink.Write("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                             "endstream\nendobj\n") &&
                  begin(kImage) &&
                  sink.Write("<< /Type /XObject /Subtype /Image" + size + " /ColorSpace " + space +
                             " /BitsPerComponent 8 /Filter /FlateDecode /Length 6 0 R" +
                             (alpha ? " /SMask 7 0 R" : "") + " >>\nstream\n");
        if (!ok)
            return false;

        // The colour samples go to the file as they are compressed; the alpha, compressed beside them, is
        // kept for the soft mask that follows.
        const int channels = raster.ColorChannels();
        const size_t width = static_cast<size_t>(raster.width);
        // One pixel is the colour channels plus one alpha byte when there is alpha.
        std::vector<uint8_t> row(width * static_cast<size_t>(channels + (alpha ? 1 : 0)));
        std::vector<uint8_t> colors(alpha ? width * static_cast<size_t>(channels) : 0);
        std::vector<uint8_t> opacity(alpha ? width : 0);
        std::vector<uint8_t> mask;
        Deflater colorStream;
        Deflater alphaStream;
        // Taken right after "stream\n", so imageLength counts only the compressed bytes.
        const uint64_t imageStart = sink.Offset();
        const auto toFile = [&sink](const uint8_t *bytes, size_t length) {
            return sink.Write(bytes, length);
        };
        const auto toMask = [&mask](const uint8_t *bytes, size_t length) {
            mask.insert(mask.end(), bytes, bytes + length);
            return true;
        };
        for (int32_t y = 0; y < raster.height; ++y) {
            // The last row finishes both zlib streams.
            const bool last = y + 1 == raster.height;
            if (!raster.ReadRow(y, alpha, row.data()))
                return false;
            // Without alpha, rows already hold colour samples only and go to the deflater as read.
            if (!alpha) {
                if (!colorStream.Add(row.data(), row.size(), last, toFile))
                    return false;
                continue;
            }
            // Splits each pixel into its colour bytes and its alpha byte.
            for (size_t x = 0; x < width; ++x) {
                const uint8_t *pixel = row.data() + x * static_cast<size_t>(channels + 1);
                std::memcpy(colors.data() + x * static_cast<size_t>(channels), pixel,
                            static_cast<size_t>(channels));
                opacity[x] = pixel[channels];
            }
            if (!colorStream.Add(colors.data(), colors.size(), last, toFile) ||
                !alphaStream.Add(opacity.data(), opacity.size(), last, toMask))
                return false;
        }
        const uint64_t imageLength = sink.Offset() - imageStart;
        ok = sink.Write("\nendstream\nendobj\n") && begin(kImageLength) &&
             sink.Write(std::to_string(imageLength) + "\nendobj\n");
        // Objects 1 to 6 are always written; object 7 only with alpha.
        int count = kImageLength;
        if (ok && alpha) {
            count = kSoftMask;
            ok = begin(kSoftMask) &&
                 sink.Write("<< /Type /XObject /Subtype /Image" + size +
                            " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                            std::to_string(mask.size()) + " >>\nstream\n") &&
                 sink.Write(mask.data(), mask.size()) && sink.Write("\nendstream\nendobj\n");
        }
        if (!ok)
            return false;

        // startxref must hold the byte offset of the xref keyword.
        const uint64_t table = sink.Offset();
        // Each entry is exactly 20 bytes as the format requires; the first is the free entry for
        // object 0.
        std::string xref = "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
        for (int number = 1; number <= count; ++number) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                          static_cast<unsigned long long>(offsets[number]));
            xref += entry;
        }
        xref += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" +
                std::to_string(table) + "\n%%EOF\n";
        // Finish goes to the underlying sink, since the counter has no Finish of its own.
        return sink.Write(xref) && target.Finish();
    }
};

} // namespace

std::unique_ptr<ImageEncoder> MakePDFImageEncoder() {
    return std::make_unique<PDFImageEncoder>();
}
