#include "filter/XDCTDecode.h"

#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>

namespace {

// A baseline JPEG of quality 100 whose samples rise by 8 per column; every component gets the same
// sample, so the colour transform leaves them unchanged.
Bytes EncodeJPEG(int width, int height, int components) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(size_t(width * components));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
            row[size_t(x * components + c)] = uint8_t(16 + 8 * x);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

Bytes Decode(const Bytes &jpeg, int reduction) {
    return ReadToEnd(new XDCTDecode(jpeg.data(), int64_t(jpeg.size()), -1, reduction));
}

} // namespace

TEST(XDCTDecode, ScanlinesArriveInterleavedAtTheReducedSize) {
    struct Case {
        int components, reduction, width, height;
    };
    const Case cases[] = {{1, 1, 16, 8}, {3, 1, 16, 8}, {3, 2, 8, 4},
                          {1, 3, 4, 2},  {1, 7, 4, 2},  {1, 0, 16, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.components << " components, reduction " << c.reduction);
        const Bytes out = Decode(EncodeJPEG(16, 8, c.components), c.reduction);
        ASSERT_EQ(out.size(), size_t(c.width * c.height * c.components));
        if (c.width != 16)
            continue;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < c.components; ++k)
                    EXPECT_NEAR(out[size_t((y * c.width + x) * c.components + k)], 16 + 8 * x, 3);
    }
}

TEST(XDCTDecode, DamagedDataFailsWithTheLibraryCode) {
    const Bytes jpeg = EncodeJPEG(16, 8, 3);
    struct Case {
        const char *name;
        Bytes in;
    };
    const Case cases[] = {
        {"not a JPEG", {0x00, 0x01, 0x02, 0x03}},
        {"empty", {}},
        {"header cut short", Bytes(jpeg.begin(), jpeg.begin() + 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrainFailure(new XDCTDecode(c.in.data(), int64_t(c.in.size()), -1, 1)), kDCTDecodeFailed);
    }
}

TEST(XDCTDecode, TruncatedScanDataStillDeliversEveryRow) {
    const Bytes jpeg = EncodeJPEG(64, 64, 1);
    std::size_t scan = 0; // first byte after the start-of-scan header
    for (std::size_t i = 0; i + 3 < jpeg.size() && !scan; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i + 2 + (std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
    ASSERT_GT(scan, 0u);
    const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scan + (jpeg.size() - scan) / 4));
    const Bytes out = Decode(cut, 1);
    ASSERT_EQ(out.size(), 64u * 64u);
    EXPECT_NEAR(out[0], 16, 3); // the first block was in the data
}
