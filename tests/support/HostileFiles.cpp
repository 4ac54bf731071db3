#include "HostileFiles.h"

#include "PNGBytes.h"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

void PutLittleEndian16(std::string &out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}

void PutLittleEndian32(std::string &out, uint32_t v) {
    PutLittleEndian16(out, v & 0xFFFF);
    PutLittleEndian16(out, v >> 16);
}

void PutBigEndian16(std::string &out, uint32_t v) {
    out += char(v >> 8 & 0xFF);
    out += char(v & 0xFF);
}

std::string SmallImage(const std::string &entries) {
    return PDFStreamText("/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 " + entries,
                         std::string(64, '\x80'));
}

} // namespace

std::string DeflatedZeroRows(size_t rowBytes, size_t count, const std::string &rowPrefix) {
    std::vector<uint8_t> row(rowPrefix.begin(), rowPrefix.end());
    row.resize(rowPrefix.size() + rowBytes, 0);
    std::string data;
    z_stream zs{};
    deflateInit(&zs, 9);
    std::vector<uint8_t> out(1 << 16);
    for (size_t y = 0; y <= count; ++y) {
        zs.next_in = row.data();
        zs.avail_in = y < count ? uInt(row.size()) : 0;
        int result = Z_OK;
        do {
            zs.next_out = out.data();
            zs.avail_out = uInt(out.size());
            result = deflate(&zs, y < count ? Z_NO_FLUSH : Z_FINISH);
            data.append(reinterpret_cast<char *>(out.data()), out.size() - zs.avail_out);
        } while (zs.avail_out == 0 || (y == count && result != Z_STREAM_END));
    }
    deflateEnd(&zs);
    return data;
}

std::string ZeroPNG(uint32_t width, uint32_t height, bool alpha) {
    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header += std::string(alpha ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1A\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", DeflatedZeroRows(size_t{width} * (alpha ? 4 : 3), height, std::string(1, '\0')));
    PutChunk(png, "IEND", "");
    return png;
}

std::string GIFOfPixelFrames(uint32_t width, uint32_t height, int frames) {
    std::string gif = "GIF89a";
    PutLittleEndian16(gif, width);
    PutLittleEndian16(gif, height);
    gif += std::string("\x80\x00\x00", 3);
    gif += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
        gif += ',';
        PutLittleEndian16(gif, uint32_t(i) % width);
        PutLittleEndian16(gif, uint32_t(i) % height);
        PutLittleEndian16(gif, 1);
        PutLittleEndian16(gif, 1);
        gif += '\0';
        // LZW minimum code size 2: clear, index 1, end of information.
        gif += std::string("\x02\x02\x4C\x01\x00", 5);
    }
    gif += ';';
    return gif;
}

std::string SGIWithSharedRun(uint32_t side) {
    const uint32_t channels = 4;
    const uint32_t rows = side * channels;
    std::string run;
    for (uint32_t left = side; left > 0;) {
        const uint32_t count = std::min<uint32_t>(left, 127);
        run += char(count);
        run += '\0';
        left -= count;
    }
    run += '\0';
    std::string sgi;
    PutBigEndian16(sgi, 474);
    sgi += char(1);
    sgi += char(1);
    PutBigEndian16(sgi, 3);
    PutBigEndian16(sgi, side);
    PutBigEndian16(sgi, side);
    PutBigEndian16(sgi, channels);
    sgi.resize(512, '\0');
    const uint32_t start = 512 + 8 * rows;
    for (uint32_t i = 0; i < rows; ++i)
        PutBigEndian(sgi, start);
    for (uint32_t i = 0; i < rows; ++i)
        PutBigEndian(sgi, uint32_t(run.size()));
    return sgi + run;
}

std::string ICNSOfPNGs(const std::string &png, int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        body += "ic10";
        PutBigEndian(body, uint32_t(png.size() + 8));
        body += png;
    }
    std::string icns = "icns";
    PutBigEndian(icns, uint32_t(body.size() + 8));
    return icns + body;
}

std::string ICOOfSharedPNG(const std::string &png, int count) {
    std::string ico;
    PutLittleEndian16(ico, 0);
    PutLittleEndian16(ico, 1);
    PutLittleEndian16(ico, uint32_t(count));
    const uint32_t offset = 6 + 16 * uint32_t(count);
    for (int i = 0; i < count; ++i) {
        ico += std::string("\x00\x00\x00\x00\x01\x00\x20\x00", 8);
        PutLittleEndian32(ico, uint32_t(png.size()));
        PutLittleEndian32(ico, offset);
    }
    return ico + png;
}

void WriteOneStripTIFF(const std::filesystem::path &path, uint32_t side, bool rgba, int pages) {
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        throw std::runtime_error("cannot write " + path.string());
    const uint16_t samples = rgba ? 4 : 1;
    std::vector<uint8_t> row(size_t{side} * samples, 0);
    bool written = true;
    for (int page = 0; page < pages && written; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, rgba ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
        if (rgba) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        for (uint32_t y = 0; y < side && written; ++y)
            written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
        written = written && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("cannot write " + path.string());
}

std::string PDFFile(const std::vector<std::string> &objects) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string PDFStreamText(const std::string &entries, const std::string &data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::vector<std::string> PageTreePDFObjects(int pages, int firstPage) {
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(firstPage + 2 * page) + " 0 R ";
    return {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"};
}

std::vector<std::string> OnePagePDFObjects(const std::string &resources) {
    return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + " >>"};
}

std::string FormDAGPDF(int depth, int fanout) {
    std::vector<std::string> objects = OnePagePDFObjects("<< /XObject << /F 4 0 R >> >>");
    for (int i = 0; i < depth; ++i) {
        std::string xobjects;
        for (int k = 0; k < fanout; ++k)
            xobjects += "/F" + std::to_string(k) + " " + std::to_string(5 + i) + " 0 R ";
        objects.push_back(PDFStreamText(
            "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << " + xobjects + ">> >>",
            ""));
    }
    objects.push_back(SmallImage("/ColorSpace /DeviceGray"));
    return PDFFile(objects);
}

std::string FunctionDAGPDF(int depth, int fanout) {
    std::vector<std::string> objects = OnePagePDFObjects("<< /XObject << /Im 4 0 R >> >>");
    objects.push_back(SmallImage("/ColorSpace [/Separation /Spot /DeviceRGB 5 0 R]"));
    std::string bounds, encode;
    for (int k = 1; k < fanout; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%.4f ", double(k) / fanout);
        bounds += number;
    }
    // Each sub-function's part of the domain maps onto itself: the leaf sees the image's own tint.
    for (int k = 0; k < fanout; ++k) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "%.4f %.4f ", double(k) / fanout, double(k + 1) / fanout);
        encode += pair;
    }
    for (int i = 0; i < depth; ++i) {
        std::string functions;
        for (int k = 0; k < fanout; ++k)
            functions += std::to_string(6 + i) + " 0 R ";
        objects.push_back("<< /FunctionType 3 /Domain [0 1] /Range [0 1 0 1 0 1] /Functions [" + functions +
                          "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>");
    }
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>");
    return PDFFile(objects);
}

std::string PredictorImagePDF(int64_t columns, int64_t colors) {
    std::vector<std::string> objects = OnePagePDFObjects("<< /XObject << /Im 4 0 R >> >>");
    objects.push_back(PDFStreamText(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /BitsPerComponent 8 "
        "/ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms << /Predictor 15 "
        "/Columns " +
            std::to_string(columns) + " /Colors " + std::to_string(colors) + " /BitsPerComponent 8 >>",
        DeflatedZeroRows(8, 8, std::string(1, '\0'))));
    return PDFFile(objects);
}

std::string LargeImagePDF(uint32_t width, uint32_t height) {
    std::vector<std::string> objects = OnePagePDFObjects("<< /XObject << /Im 4 0 R >> >>");
    objects.push_back(PDFStreamText("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                        " /Height " + std::to_string(height) +
                                        " /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode",
                                    DeflatedZeroRows(size_t{width} * 3, height)));
    return PDFFile(objects);
}
