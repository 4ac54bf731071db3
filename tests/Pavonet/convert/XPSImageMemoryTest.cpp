// Images whose copies cannot be had for want of memory: an image the PDF roads cannot draw is left out with
// a warning and counted as left out, the rest of the page is drawn, and an image whose re-encoding cannot be
// had is written with its own pixels. No such failure ends the conversion.
#include "ConversionFixtures.h"
#include "ImageFixtures.h"
#include "PDFRaster.h"
#include "PDFTools.h"
#include "PNGBytes.h"
#include "ShellCommand.h"
#include "XPSPackageBuilder.h"
#include "pixmap/XSampleMemory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using ConversionFixtures::Settings;

constexpr const char *kPart = "/Resources/image.png";

// Makes the sample blocks of one size fail while it lives.
class FailingSampleSize {
public:
    explicit FailingSampleSize(size_t bytes) { XFailSampleAllocationsOf(bytes); }
    ~FailingSampleSize() { XFailSampleAllocationsOf(0); }
    FailingSampleSize(const FailingSampleSize &) = delete;
    FailingSampleSize &operator=(const FailingSampleSize &) = delete;
};

// A red image of `width` x `height` pixels, in grey and alpha when `gray` (its samples then take half the
// bytes of the devices' four-byte pixels).
std::string RedPNG(uint32_t width, uint32_t height, bool gray) {
    if (!gray)
        return MakeColorPNG(width, height, [](uint32_t, uint32_t) { return 0xFF0000u; });
    Bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), width, 0x40);
    }
    const Bytes png = SimplePNG(width, height, 8, 0, rows);
    return std::string(png.begin(), png.end());
}

// The image fills 96,96 to 480,288; a black box at 600,600 to 700,700 is drawn after it.
void WritePage(const std::string &path, const std::string &image, const char *viewbox) {
    XPSDocumentParts document;
    document.documents.emplace_back().pages.emplace_back(XPSPackageBuilder::FixedPage(
        XPSFlavor::XPS,
        std::string(
            R"(<Path Data="M 96,96 L 480,96 480,288 96,288 Z"><Path.Fill><ImageBrush ImageSource=")") +
            kPart + "\" Viewbox=\"" + viewbox +
            R"(" ViewboxUnits="Absolute" Viewport="96,96,384,192" ViewportUnits="Absolute"/></Path.Fill>)"
            R"(</Path><Path Data="M 600,600 L 700,600 700,700 600,700 Z" Fill="#FF000000"/>)"));
    document.resources = {{kPart, image}};
    XPSPackageBuilder::Package(document).WriteTo(path);
}

class ImageMemory : public ConversionFixtures::DriverTest {
protected:
    XPStoPDFConversionSettings ConvertFailing(size_t bytes, bool pageDescription, int32_t compression) {
        XPStoPDFConversionSettings settings = Settings(m_Folder.File("in.xps"), m_Folder.File("out.pdf"), 0);
        settings.resolution = 72;
        settings.useCoreGraphicsPDF = pageDescription;
        settings.pdfImageCompression = compression;
        const FailingSampleSize failing(bytes);
        bool converted = false;
        EXPECT_NO_THROW(converted = Convert(settings));
        EXPECT_TRUE(converted);
        return settings;
    }
};

} // namespace

TEST_F(ImageMemory, AnImageWhoseCopyCannotBeHadIsLeftOutWithAWarning) {
    struct Case {
        const char *label;
        uint32_t width, height;
        bool gray;
        const char *viewbox;
        bool pageDescription;
        // The size of the block that fails: a copy the device makes, and no other.
        size_t failingBytes;
    };
    const Case cases[] = {
        // Decoded as 40000 x 2 x 4 bytes; the copy reduced to cairo's sides is 20000 x 1 x 4.
        {"reduced copy", 40000, 2, false, "0,0,40000,2", false, 80000},
        {"reduced copy, page description", 40000, 2, false, "0,0,40000,2", true, 80000},
        // Decoded in grey and alpha as 70000 x 3 x 2 bytes, reduced by 3 to 23334 x 1 x 2; the surface's
        // pixels are 23334 x 4.
        {"pixels of the reduced copy", 70000, 3, true, "0,0,70000,3", false, 93336},
        // Decoded as 100 x 60 x 2 bytes; the surface's pixels, or the page-description device's colour copy,
        // are 100 x 60 x 4.
        {"pixels", 100, 60, true, "0,0,100,60", false, 24000},
        {"colour copy, page description", 100, 60, true, "0,0,100,60", true, 24000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WritePage(m_Folder.File("in.xps"), RedPNG(c.width, c.height, c.gray), c.viewbox);
        const XPStoPDFConversionSettings settings = ConvertFailing(c.failingBytes, c.pageDescription, 0);
        EXPECT_EQ(settings.imagesLeftOut, std::vector<std::string>{kPart});
        const std::string warning =
            "warning: image '" + std::string(kPart) + "' left out: there is not enough memory to draw it\n";
        const size_t at = m_Printed.find(warning);
        EXPECT_NE(at, std::string::npos) << m_Printed;
        EXPECT_EQ(m_Printed.find(warning, at + 1), std::string::npos) << "warned twice: " << m_Printed;

        const std::string out = m_Folder.File("out.pdf");
        EXPECT_TRUE(QpdfCheckIsClean(out));
        // At 96 dpi a pixel is a page unit: the image's place is blank, the box after it drawn.
        const Raster raster = Raster::Render(out);
        ASSERT_EQ(raster.Width(), 816);
        EXPECT_EQ(raster.Count(100, 100, 476, 284, kWhite), 376 * 184);
        EXPECT_EQ(raster.Count(604, 604, 696, 696, kBlack), 92 * 92);
    }
}

TEST_F(ImageMemory, AnImageWhoseEncodingCannotBeHadIsWrittenWithItsOwnPixels) {
    WritePage(m_Folder.File("in.xps"), RedPNG(100, 60, false), "0,0,100,60");
    struct Case {
        const char *label;
        // 0: nothing fails; 100 x 60 x 3: the samples handed to the JPEG encoder.
        size_t failingBytes;
        const char *encoding;
    };
    for (const Case &c : {Case{"encoded", 0, "jpeg"}, Case{"encoding fails", 18000, "image"}}) {
        SCOPED_TRACE(c.label);
        const XPStoPDFConversionSettings settings = ConvertFailing(c.failingBytes, false, 1);
        EXPECT_TRUE(settings.imagesLeftOut.empty());
        EXPECT_EQ(m_Printed, "");
        const std::string out = m_Folder.File("out.pdf");
        EXPECT_TRUE(QpdfCheckIsClean(out));
        // One image, 100 x 60, embedded as JPEG or as its pixels.
        const std::string list = RunCommand("pdfimages -list '" + out + "' | tail -n +3");
        std::istringstream line(list);
        std::string page, number, type, width, height, color, components, bits, encoding;
        line >> page >> number >> type >> width >> height >> color >> components >> bits >> encoding;
        EXPECT_EQ(width + "x" + height, "100x60") << list;
        EXPECT_EQ(encoding, c.encoding) << list;
        EXPECT_EQ(list.find('\n'), list.size() - 1) << list;
        const Raster raster = Raster::Render(out);
        EXPECT_GT(raster.Count(100, 100, 476, 284, kRed, 24), 370 * 180);
    }
}
