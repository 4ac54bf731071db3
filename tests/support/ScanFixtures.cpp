#include "ScanFixtures.h"

#include "FaxFixtures.h"
#include "XPSPackageBuilder.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// One row of 8-bit gray samples, 0 for black.
Bytes GrayRow(int y) {
    Bytes row(ScanFixture::kWidth);
    for (int x = 0; x < ScanFixture::kWidth; ++x)
        row[x] = ScanFixture::IsBlack(x, y) ? 0 : 255;
    return row;
}

} // namespace

bool ScanFixture::BlockIsBlack(int bx, int by) {
    return ((bx + by) % 2 == 0) != (by == 0 && bx >= 5);
}

Bytes ScanFixture::GrayPNG() {
    Bytes raw;
    raw.reserve(size_t{kWidth + 1} * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        raw.push_back(0);
        const Bytes row = GrayRow(y);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // 600 dpi is 23622 pixels per metre.
    Bytes phys(9, 0);
    for (int i = 0; i < 2; ++i) {
        phys[4 * i + 2] = 0x5C;
        phys[4 * i + 3] = 0x46;
    }
    phys[8] = 1;
    return SimplePNG(kWidth, kHeight, 8, 0, raw, {PNGChunk("pHYs", phys)});
}

Bytes ScanFixture::Group4TIFF() {
    std::string rows;
    const int stride = (kWidth + 7) / 8;
    rows.assign(size_t(stride) * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (IsBlack(x, y))
                rows[size_t(y) * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    const std::string file = Group4FaxTIFF(rows, kWidth, kHeight, 600);
    return Bytes(file.begin(), file.end());
}

Bytes ScanFixture::GrayJPEG() {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = 600;
    cinfo.Y_density = 600;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < kHeight; ++y) {
        Bytes row = GrayRow(y);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return file;
}

void ScanFixture::WritePackage(const std::string &path, const char *part, const Bytes &image) {
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS, std::string("<Path Data=\"M 0,0 L 816,0 816,1056 0,1056 Z\"><Path.Fill>"
                                    "<ImageBrush ImageSource=\"") +
                            part +
                            "\" Viewbox=\"0,0,816,1056\" ViewboxUnits=\"Absolute\" "
                            "Viewport=\"0,0,816,1056\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"));
    document.resources = {{part, std::string(image.begin(), image.end())}};
    XPSPackageBuilder::Package(document).WriteTo(path);
}
