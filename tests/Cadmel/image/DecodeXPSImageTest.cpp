#include "ImageFixtures.h"

#include "CapturedCall.h"
#include "XException.h"
#include "color/XColorSpace.h"
#include "color/XDeviceColorSpaces.h"
#include "image/DecodeXPSImage.h"
#include "image/XPNGDecoder.h"
#include "image/XXPSImage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include <tiffio.h>

namespace {

struct ImageReleaser {
    void operator()(XImage *image) const { image->Release(); }
};
using ImagePtr = std::unique_ptr<XXPSImage, ImageReleaser>;

ImagePtr DecodeImage(const Bytes &file, int64_t maxPixels = std::numeric_limits<int64_t>::max()) {
    const Bytes copy(file);
    return ImagePtr(DecodeXPSImage(copy.data(), static_cast<int64_t>(copy.size()), maxPixels));
}

int DecodeError(const Bytes &file) {
    return ThrownCode([&] { DecodeImage(file); });
}

TEST(XPSImage, LoaderIsChosenBySignature) {
    const Bytes png = SimplePNG(3, 2, 8, 0, {0, 1, 2, 3, 0, 4, 5, 6});
    const ImagePtr fromPNG = DecodeImage(png);
    EXPECT_EQ(fromPNG->m_ColorSpace, GetDeviceGray());
    EXPECT_EQ(fromPNG->m_Width, 3);
    EXPECT_EQ(fromPNG->m_Height, 2);

    const ImagePtr fromJPEG = DecodeImage(WriteJPEGWithLibjpeg({JPEGKind::CMYK, 9, 4, 1, 300, 200}));
    EXPECT_EQ(fromJPEG->m_ColorSpace, GetDeviceCMYK());
    EXPECT_EQ(fromJPEG->m_XResolution, 300);
    EXPECT_EQ(fromJPEG->m_YResolution, 200);

    const ImagePtr fromTIFF =
        DecodeImage(WriteTIFFWithLibtiff({TIFFColor::Gray, 8, COMPRESSION_LZW, false, 5, 6}));
    EXPECT_EQ(fromTIFF->m_ColorSpace, GetDeviceRGB());
    EXPECT_EQ(fromTIFF->m_Width, 5);
    EXPECT_EQ(fromTIFF->m_XResolution, 300);

    const ImagePtr fromJPEGXR = DecodeImage(WriteJPEGXRWithJxrlib(PatternBytes(8 * 8, 1), 8, 8, 1));
    EXPECT_EQ(fromJPEGXR->m_ColorSpace, GetDeviceGray());
    EXPECT_EQ(fromJPEGXR->m_Height, 8);
}

TEST(XPSImage, ImageHandsOutItsMapAtAnySizeWithoutAReference) {
    const ImagePtr image = DecodeImage(SimplePNG(1, 1, 8, 2, {0, 1, 2, 3}));
    XPixelMap *map = image->GetPixmap(1, 1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(image->GetPixmap(500, 20), map);
    EXPECT_EQ(map->m_RefCount, 1);
    EXPECT_EQ(image->GetAuxiliary(), nullptr);
    EXPECT_EQ(image->m_XResolution, 96);
}

TEST(XPSImage, UnreadableTIFFGivesImageWithoutPixels) {
    const ImagePtr image = DecodeImage({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
    EXPECT_EQ(image->GetPixmap(1, 1), nullptr);
    EXPECT_EQ(image->m_Width, 0);
    EXPECT_EQ(image->m_Height, 0);
    EXPECT_EQ(image->m_ColorSpace, nullptr);
    EXPECT_EQ(image->m_RefCount, 1);
}

TEST(XPSImage, ShortAndUnknownPartsThrow) {
    EXPECT_EQ(DecodeError({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0}), kImageTooShort);
    EXPECT_EQ(DecodeError({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}), kImageUnknownFormat);
    EXPECT_EQ(DecodeError(SimplePNG(1, 1, 8, 5, {0, 0})), kPNGBadColorType);
}

TEST(XPSImage, ColourSpaceIsHeldOnceAndReleasedWithTheImage) {
    XColorSpace *gray = GetDeviceGray();
    const int before = gray->m_RefCount;
    const Bytes file = SimplePNG(1, 1, 8, 0, {0, 7});
    XXPSImage *image = DecodeXPSImage(file.data(), static_cast<int64_t>(file.size()));
    // The image and its map each hold one reference.
    EXPECT_EQ(gray->m_RefCount, before + 2);
    image->SetColorSpace(gray);
    EXPECT_EQ(gray->m_RefCount, before + 2);
    image->SetColorSpace(GetDeviceRGB());
    EXPECT_EQ(gray->m_RefCount, before + 1);
    image->Retain();
    image->Release();
    EXPECT_EQ(gray->m_RefCount, before + 1);
    image->Release();
    EXPECT_EQ(gray->m_RefCount, before);
}

// An image whose destruction is seen, to check that a linked image goes with its owner.
class WatchedImage : public XImage {
public:
    explicit WatchedImage(bool &destroyed) : m_Destroyed(destroyed) {}
    ~WatchedImage() override { m_Destroyed = true; }
    XPixelMap *GetPixmap(int32_t, int32_t) override { return nullptr; }
    void *GetAuxiliary() override { return nullptr; }

private:
    bool &m_Destroyed;
};

TEST(XPSImage, LinkedImageIsReleasedWithItsOwner) {
    bool destroyed = false;
    auto *owner = new XXPSImage;
    owner->m_LinkedImage = new WatchedImage(destroyed);
    owner->Retain();
    owner->Release();
    EXPECT_FALSE(destroyed);
    owner->Release();
    EXPECT_TRUE(destroyed);
}

// Mutated files from a fixed seed: every outcome is a map, an image without pixels or a code, never a crash
// or a read outside the data (the sanitizer build checks the latter).
TEST(XPSImageFuzz, MutatedFilesNeverCrash) {
    const std::vector<Bytes> seeds = {
        WritePNGWithLibpng({13, 11, 4, 3, 1, true}),
        WritePNGWithLibpng({9, 7, 16, 6, 0, false}),
        WritePNGWithLibpng({6, 5, 2, 0, 1, true}),
        WriteJPEGWithLibjpeg({JPEGKind::RGB, 16, 16, 0, 1, 1, {}, true}),
        WriteJPEGWithLibjpeg({JPEGKind::CMYK, 9, 9}),
        WriteTIFFWithLibtiff({TIFFColor::RGBA, 8, COMPRESSION_LZW, false, 12, 10}),
        WriteTIFFWithLibtiff({TIFFColor::Gray, 16, COMPRESSION_ADOBE_DEFLATE, true, 16, 16}),
        WriteJPEGXRWithJxrlib(PatternBytes(20 * 20 * 3, 9), 20, 20, 3),
    };
    std::mt19937 random(20240611);
    int decoded = 0;
    int refused = 0;
    for (int iteration = 0; iteration < 3500; ++iteration) {
        Bytes file = seeds[iteration % seeds.size()];
        const int mutations = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < mutations && !file.empty(); ++m) {
            const size_t at = random() % file.size();
            switch (random() % 5) {
            case 0:
                file[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                file[at] = static_cast<uint8_t>(random());
                break;
            case 2: {
                static const uint8_t extremes[] = {0x00, 0xFF, 0x7F, 0x80};
                file[at] = extremes[random() % 4];
                break;
            }
            case 3:
                file.resize(at);
                break;
            default:
                file.insert(file.begin() + static_cast<ptrdiff_t>(at), file.begin(),
                            file.begin() + static_cast<ptrdiff_t>(std::min<size_t>(at, 16)));
                break;
            }
        }
        try {
            const ImagePtr image = DecodeImage(file);
            if (XPixelMap *map = image->GetPixmap(0, 0)) {
                EXPECT_EQ(map->m_Width, image->m_Width);
                ++decoded;
            }
        } catch (const XException &e) {
            EXPECT_LT(e.code, 0);
            ++refused;
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace

TEST(XPSImage, ImagesBeyondThePixelLimitAreDecodedSmaller) {
    // Every loader's file of 64 x 48 pixels at 96 dpi.
    const Bytes jpeg = WriteJPEGWithLibjpeg(JPEGSpec(JPEGKind::RGB, 64, 48, 1, 96, 96));
    const Bytes png = WritePNGWithLibpng({64, 48, 8, 2, 0, false});
    const Bytes tiff =
        WriteTIFFWithLibtiff({TIFFColor::RGB, 8, COMPRESSION_NONE, false, 64, 48, true, 2, 96, 96});
    const Bytes jxr = WriteJPEGXRWithJxrlib(PatternBytes(64 * 48 * 3, 9), 64, 48, 3);
    const struct {
        const char *name;
        const Bytes &file;
        int64_t maxPixels;
        int code;
        int32_t width; // of the map; the image covers 64 x 48 pixels at 96 dpi whatever its scale
        int32_t height;
    } cases[] = {
        {"jpeg whole", jpeg, 64 * 48, 0, 64, 48},
        {"jpeg at 7/8", jpeg, 64 * 48 - 1, 0, 56, 42},
        {"jpeg at 4/8", jpeg, 1000, 0, 32, 24},
        {"jpeg at 1/8", jpeg, 48, 0, 8, 6},
        {"jpeg refused", jpeg, 47, kAllocationFailed, 0, 0},
        {"png whole", png, 64 * 48, 0, 64, 48},
        {"png halved", png, 64 * 48 - 1, 0, 32, 24},
        {"png by 5", png, 13 * 10, 0, 13, 10},
        {"tiff whole", tiff, 64 * 48, 0, 64, 48},
        {"tiff halved", tiff, 64 * 48 - 1, 0, 32, 24},
        {"tiff by 8", tiff, 48, 0, 8, 6},
        {"jpeg xr whole", jxr, 64 * 48, 0, 64, 48},
        {"jpeg xr halved", jxr, 64 * 48 - 1, 0, 32, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr image;
        ASSERT_EQ(ThrownCode([&] { image = DecodeImage(c.file, c.maxPixels); }), c.code);
        if (c.code != 0)
            continue;
        ASSERT_EQ(image->m_Pixmap != nullptr, c.width > 0);
        EXPECT_EQ(image->m_Width, c.width);
        EXPECT_EQ(image->m_Height, c.height);
        if (!image->m_Pixmap)
            continue;
        EXPECT_EQ(image->m_Pixmap->m_Width, c.width);
        EXPECT_NEAR(image->m_Width / image->m_XResolution, 64.0 / 96, 1e-9);
        EXPECT_NEAR(image->m_Height / image->m_YResolution, 48.0 / 96, 1e-9);
    }
}

TEST(XPSImage, APNGHeaderBeyondTheLimitIsRefusedBeforeItsDataIsRead) {
    // A 2^20 x 2^11 header over a few bytes of data: more than 2^30 pixels.
    const Bytes file = PNGFile({PNGChunk("IHDR", PNGHeaderData(1u << 20, 1u << 11, 8, 2)),
                                PNGChunk("IDAT", ZlibCompress(Bytes(4096, 0))), PNGChunk("IEND", {})});
    EXPECT_EQ(ThrownCode([&] { DecodeImage(file, int64_t{64} << 20); }), kPNGMapFailed);
}
