/*
 * Tests how image brushes are decoded, cached and drawn. Images are scaled down to fit a per-page
 * pixel budget, and each image is decoded once per document and shared. The viewbox is mapped onto
 * the viewport, and each tile mode records one cell. Unreadable images and bad rectangles paint
 * nothing. Expected log lines are built by the helpers in the anonymous namespace. ImageCollector
 * keeps the drawn images alive so that tests can compare their addresses across pages.
 */
#include "BrushFixtures.h"
#include "CapturedCall.h"
#include "geometry/XRect.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"
#include "render/XPSRenderContext.h"
#include "render/XPSRenderInternal.h"
#include "xml/XXMLDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BrushFixtures;

namespace {

// The part name that ImageParts and the default ImageSource of ImageBrush both use.
const std::string kImagePart = "/Resources/img.png";

// A 4 x 2 image at 96 dpi.
std::vector<std::pair<std::string, std::string>> ImageParts() {
    return {{kImagePart, MakePNG(4, 2)}};
}

// Builds a self-closing ImageBrush with the given attributes. The source defaults to the image
// from ImageParts.
std::string ImageBrush(std::string_view attributes, std::string_view source = "/Resources/img.png") {
    return R"(<ImageBrush ImageSource=")" + std::string(source) + "\" " + std::string(attributes) + "/>";
}

// The FillImage line the recorder is expected to print for the 4 x 2 test image. The ctm, alpha
// and resolution can vary.
std::string Image(std::string_view ctm, std::string_view alpha = "1",
                  std::string_view resolution = "[96 96]") {
    return "FillImage ctm=" + std::string(ctm) + " reserved=0 alpha=" + std::string(alpha) +
           " image=/Resources/img.png size=4x2 res=" + std::string(resolution);
}

// The even-odd clip that flipped tile modes put around each copy: the 4 x 2 viewbox rectangle
// under `ctm`.
std::string ViewboxClip(std::string_view scissor, std::string_view ctm) {
    return "ClipPath scissor=" + std::string(scissor) + " evenodd=1 ctm=" + std::string(ctm) +
           " path=M 0 0 L 4 0 L 4 2 L 0 2 Z";
}

// A grey JPEG of `width` x `height` pixels at 96 dpi.
std::string MakeJPEG(int width, int height) {
    // Every byte is 0x80, three per pixel, so the row stride is width * 3.
    const std::vector<uint8_t> samples(size_t(width) * height * 3, 0x80);
    ImageProperties properties;
    properties.dpiWidth = properties.dpiHeight = 96;
    ImageMemorySink sink;
    // Encoding failure is reported through EXPECT_TRUE but does not stop the helper. A failed
    // encode then yields whatever bytes the sink holds.
    EXPECT_TRUE(ImageEncoder::ForType("public.jpeg")
                    ->Encode({width, height, samples.data(), int64_t{width} * 3}, properties, sink));
    return {sink.Bytes().begin(), sink.Bytes().end()};
}

// Records the images it is asked to draw, holding a reference to each so that no address is used twice.
class ImageCollector final : public XRecordingDrawingContext {
public:
    // Balances the Retain in FillImage for each image recorded.
    ~ImageCollector() override {
        for (XImage *image : images)
            image->Release();
    }
    void FillImage(XImage &image, const XMatrix &ctm, int32_t reserved, double alpha) override {
        // The reference keeps each image alive, so a freed image's address cannot be reused by a
        // later decode. That makes the pointer comparisons in the tests meaningful.
        image.Retain();
        images.push_back(&image);
        // The base recorder is still called, so the log matches an ordinary recording device.
        XRecordingDrawingContext::FillImage(image, ctm, reserved, alpha);
    }

    // Images in draw order, one entry per FillImage call, including repeats.
    std::vector<XImage *> images;
};

} // namespace

TEST(ImageBrush, AnImageBeyondWhatThePageCanShowIsDecodedSmallerOverTheSameArea) {
    // The page of 100 x 200 units shows at most 400 x 800 pixels at four times 96 dpi: 320,000 pixels. A JPEG
    // of 1000 x 800 is decoded at 5/8; the viewbox, in 1/96 inch, still spans the whole image.
    const auto rendered =
        RenderContent(FilledPath(ImageBrush(R"(Viewbox="0,0,1000,800" Viewport="10,20,50,60")")),
                      {{kImagePart, MakeJPEG(1000, 800)}});
    // Five lines: clip, two SetMatrix, FillImage and PopClip. The image is at index 3.
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 5u);
    // 5/8 is the largest eighth that fits: 625 x 500 is 312,500 pixels, while 6/8 would give 750 x
    // 600, which is 450,000. The resolution drops in step, from 96 x 5/8 to 60.
    EXPECT_EQ(inner[3], "FillImage ctm=[50 0 0 60 10 20] reserved=0 alpha=1 image=/Resources/img.png "
                        "size=625x500 res=[60 60]");
    // A PNG of as many pixels is halved while it is decoded, over the same area.
    const auto halved =
        RenderContent(FilledPath(ImageBrush(R"(Viewbox="0,0,1000,800" Viewport="10,20,50,60")")),
                      {{kImagePart, MakePNG(1000, 800)}});
    EXPECT_EQ(halved.code, 0);
    const Lines halvedInner = Inner(halved);
    ASSERT_EQ(halvedInner.size(), 5u);
    // Half of 96 dpi is 48, and 500 x 400 is 200,000 pixels, within the budget.
    EXPECT_EQ(halvedInner[3], "FillImage ctm=[50 0 0 60 10 20] reserved=0 alpha=1 image=/Resources/img.png "
                              "size=500x400 res=[48 48]");
}

TEST(ImageBrush, TheDistinctImagesOfAPageShareWhatThePageCanShow) {
    // Of the page's 320,000 pixels the first JPEG takes 312,500 at 5/8; the second, even at 1/8 (12,500
    // pixels), does not fit what is left and is not drawn; the small PNG fits, and the first JPEG painted
    // again takes nothing more.
    const std::string viewport = R"(Viewbox="0,0,1000,800" Viewport="10,20,50,60")";
    const auto rendered =
        RenderContent(FilledPath(ImageBrush(viewport, "/Resources/a.jpg")) +
                          FilledPath(ImageBrush(viewport, "/Resources/b.jpg")) +
                          FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="0,0,5,5")")) +
                          FilledPath(ImageBrush(viewport, "/Resources/a.jpg")),
                      {{"/Resources/a.jpg", MakeJPEG(1000, 800)},
                       {"/Resources/b.jpg", MakeJPEG(1000, 800)},
                       {kImagePart, MakePNG(4, 2)}});
    // ASSERT rather than EXPECT, since the lines below are only meaningful for a successful
    // render.
    ASSERT_EQ(rendered.code, 0);
    std::vector<std::string> images;
    // Keeps only the FillImage lines, from " image=" on, so each entry reads as part name, size
    // and resolution.
    for (const std::string &line : Inner(rendered))
        if (line.starts_with("FillImage"))
            images.push_back(line.substr(line.find(" image=")));
    EXPECT_EQ(images, (std::vector<std::string>{" image=/Resources/a.jpg size=625x500 res=[60 60]",
                                                " image=/Resources/img.png size=4x2 res=[96 96]",
                                                " image=/Resources/a.jpg size=625x500 res=[60 60]"}));
}

// Both pages render into the same device, one after the other. The second image is still drawn
// because the budget is counted per page.
TEST(ImageBrush, EachPageHasItsOwnShareOfImagePixels) {
    // Two images that together exceed what one page can show, each on a page of its own.
    const std::string viewport = R"(Viewbox="0,0,1000,800" Viewport="10,20,50,60")";
    auto doc = RenderFixtures::Open(
        {{RenderFixtures::Page(FilledPath(ImageBrush(viewport, "/Resources/a.jpg"))), {}},
         {RenderFixtures::Page(FilledPath(ImageBrush(viewport, "/Resources/b.jpg"))), {}}},
        {{"/Resources/a.jpg", MakeJPEG(1000, 800)}, {"/Resources/b.jpg", MakeJPEG(1000, 800)}});
    ImageCollector device;
    ASSERT_EQ(RenderFixtures::RenderInto(device, *doc, 0).code, 0);
    ASSERT_EQ(RenderFixtures::RenderInto(device, *doc, 1).code, 0);
    ASSERT_EQ(device.images.size(), 2u);
    // Index 1 is the image drawn on the second page.
    EXPECT_EQ(device.images[1]->m_Name, "/Resources/b.jpg");
}

// Page 0 draws the image twice and page 1 once. All three draws must share one XImage, decoded
// once.
TEST(ImageBrush, AnImageIsDecodedOncePerDocument) {
    const std::string twice = FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="10,20,50,60")")) +
                              FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="0,0,5,5")"));
    const std::string once = FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="10,20,50,60")"));
    auto doc = RenderFixtures::Open({{RenderFixtures::Page(twice), {}}, {RenderFixtures::Page(once), {}}},
                                    ImageParts());
    ImageCollector device;
    ASSERT_EQ(RenderFixtures::RenderInto(device, *doc, 0).code, 0);
    ASSERT_EQ(RenderFixtures::RenderInto(device, *doc, 1).code, 0);
    ASSERT_EQ(device.images.size(), 3u);
    EXPECT_EQ(device.images[1], device.images[0]);
    EXPECT_EQ(device.images[2], device.images[0]);
    // The shared image keeps its full 4 pixel width, since it fits the budget.
    EXPECT_EQ(device.images[0]->m_Width, 4);
}

// The 4 x 2 viewbox is mapped onto the 50 x 60 viewport at 10,20. That scales by 50 / 4 = 12.5 and
// 60 / 2 = 30. The image ctm then multiplies by the image size to give 50 x 60.
TEST(ImageBrush, WithoutTilingMapsTheViewboxOntoTheViewport) {
    const auto rendered = RenderContent(
        FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="10,20,50,60" Opacity="0.5")")), ImageParts());
    EXPECT_EQ(rendered.code, 0);
    EXPECT_EQ(Inner(rendered), (Lines{
                                   kPathClip,
                                   "SetMatrix m=[12.5 0 0 30 10 20]",
                                   "SetMatrix m=[12.5 0 0 30 10 20]",
                                   Image("[50 0 0 60 10 20]", "0.5"),
                                   "PopClip",
                               }));
}

// Each mode records one cell between BeginTile and EndTile. The tile matrix maps the 5 x 6
// viewport at 10,20 back to the 4 x 2 viewbox: 4 / 5 = 0.8, 2 / 6 = 0.333, and the offsets are -10
// x 0.8 = -8 and -20 x 0.333 = -6.667.
TEST(ImageBrush, TileModesRecordOneCell) {
    struct Case {
        std::string mode;
        Lines lines;
    };
    const std::string inverse = "tile=[0.8 0 0 0.333 -8 -6.667]";
    // Flip modes double the cell along each flipped axis, to 8 or 4, and draw mirrored copies,
    // each inside the viewbox clip. Only plain Tile marks the cell as an image tile.
    const Case cases[] = {
        {"Tile",
         {"BeginTile area=[10 20 60 80] view=[0 0 4 2] ctm=[1 0 0 1 0 0] " + inverse +
              " mode=1 xstep=4 ystep=2 imagetile=1 stroke=0",
          "SetMatrix m=[1 0 0 1 0 0]", "SetMatrix m=[1 0 0 1 0 0]", Image("[4 0 0 2 0 0]"), "EndTile"}},
        {"FlipX",
         {"BeginTile area=[10 20 60 80] view=[0 0 8 2] ctm=[1 0 0 1 0 0] " + inverse +
              " mode=2 xstep=8 ystep=2 imagetile=0 stroke=0",
          "SetMatrix m=[1 0 0 1 0 0]", ViewboxClip("[0 0 4 2]", "[1 0 0 1 0 0]"), "SetMatrix m=[1 0 0 1 0 0]",
          Image("[4 0 0 2 0 0]"), "PopClip", ViewboxClip("none", "[1 0 0 1 4 0]"),
          "SetMatrix m=[-1 0 0 1 8 0]", Image("[-4 0 0 2 8 0]"), "PopClip", "EndTile"}},
        {"FlipY",
         {"BeginTile area=[10 20 60 80] view=[0 0 4 4] ctm=[1 0 0 1 0 0] " + inverse +
              " mode=3 xstep=4 ystep=4 imagetile=0 stroke=0",
          "SetMatrix m=[1 0 0 1 0 0]", ViewboxClip("[0 0 4 2]", "[1 0 0 1 0 0]"), "SetMatrix m=[1 0 0 1 0 0]",
          Image("[4 0 0 2 0 0]"), "PopClip", ViewboxClip("none", "[1 0 0 1 0 2]"),
          "SetMatrix m=[1 0 0 -1 0 4]", Image("[4 0 0 -2 0 4]"), "PopClip", "EndTile"}},
        {"FlipXY",
         {"BeginTile area=[10 20 60 80] view=[0 0 8 4] ctm=[1 0 0 1 0 0] " + inverse +
              " mode=4 xstep=8 ystep=4 imagetile=0 stroke=0",
          "SetMatrix m=[1 0 0 1 0 0]", ViewboxClip("[0 0 4 2]", "[1 0 0 1 0 0]"), "SetMatrix m=[1 0 0 1 0 0]",
          Image("[4 0 0 2 0 0]"), "PopClip", ViewboxClip("none", "[1 0 0 1 4 0]"),
          "SetMatrix m=[-1 0 0 1 8 0]", Image("[-4 0 0 2 8 0]"), "PopClip",
          ViewboxClip("none", "[1 0 0 1 0 2]"), "SetMatrix m=[1 0 0 -1 0 4]", Image("[4 0 0 -2 0 4]"),
          "PopClip", ViewboxClip("none", "[1 0 0 1 4 2]"), "SetMatrix m=[-1 0 0 -1 8 4]",
          Image("[-4 0 0 -2 8 4]"), "PopClip", "EndTile"}},
    };
    for (const Case &c : cases) {
        const auto rendered = RenderContent(
            FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="10,20,5,6" TileMode=")" + c.mode + "\"")),
            ImageParts());
        // Every case is wrapped in the fill clip push and pop of the filled path.
        Lines expected = {kPathClip};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("PopClip");
        EXPECT_EQ(Inner(rendered), expected) << c.mode;
    }
}

// A 2 x 1 viewbox covers only part of the 4 x 2 image, so imagetile is 0. The tile matrix becomes
// 2 / 5 = 0.4 and 1 / 6 = 0.167.
TEST(ImageBrush, AViewboxPartOfTheImageIsNoImageTile) {
    // The image reaches beyond the viewbox in both directions.
    const auto rendered = RenderContent(
        FilledPath(ImageBrush(R"(Viewbox="0,0,2,1" Viewport="10,20,5,6" TileMode="Tile")")), ImageParts());
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 7u);
    EXPECT_EQ(inner[1],
              "BeginTile area=[10 20 60 80] view=[0 0 2 1] ctm=[1 0 0 1 0 0] tile=[0.4 0 0 0.167 -4 "
              "-3.333] mode=1 xstep=2 ystep=1 imagetile=0 stroke=0");
}

TEST(ImageBrush, ResolutionOtherThan96ConvertsTheViewboxToPixels) {
    // 5000 pixels per metre is 127 dpi: the viewbox of 4 x 2 page units spans 5.292 x 2.646 pixels.
    const auto rendered =
        RenderContent(FilledPath(ImageBrush(R"(Viewbox="0,0,4,2" Viewport="10,20,5,6" TileMode="Tile")")),
                      {{kImagePart, MakePNG(4, 2, 5000)}});
    // The tile scale follows from the cell in pixels: 5.292 / 5 = 1.058 and 2.646 / 6 = 0.441.
    EXPECT_EQ(Inner(rendered), (Lines{
                                   kPathClip,
                                   "BeginTile area=[10 20 60 80] view=[0 0 5.292 2.646] ctm=[1 0 0 1 0 0] "
                                   "tile=[1.058 0 0 0.441 -10.583 -8.819] mode=1 xstep=5.292 ystep=2.646 "
                                   "imagetile=1 stroke=0",
                                   "SetMatrix m=[1 0 0 1 0 0]",
                                   "SetMatrix m=[1 0 0 1 0 0]",
                                   Image("[4 0 0 2 0 0]", "1", "[127 127]"),
                                   "EndTile",
                                   "PopClip",
                               }));
}

TEST(ImageBrush, AViewboxLargerThanThePageGetsASmallerCell) {
    // Page 100 x 200 against a viewbox of 200 x 400: a = b = 0.5, so the cell is a third of the viewbox.
    const auto rendered = RenderContent(
        FilledPath(ImageBrush(R"(Viewbox="2,2,200,400" Viewport="10,20,50,60" TileMode="Tile")")),
        ImageParts());
    // The drawing is scaled by a third, and the viewbox origin 2 scaled by a third gives the
    // -0.667 offsets. The image ctm is that matrix applied to 4 x 2.
    EXPECT_EQ(Inner(rendered), (Lines{
                                   kPathClip,
                                   "BeginTile area=[10 20 60 80] view=[0 0 66.667 133.333] ctm=[1 0 0 1 0 0] "
                                   "tile=[1.333 0 0 2.222 -13.333 -44.444] mode=1 xstep=66.667 ystep=133.333 "
                                   "imagetile=0 stroke=0",
                                   "SetMatrix m=[0.333 0 0 0.333 -0.667 -0.667]",
                                   "SetMatrix m=[0.333 0 0 0.333 -0.667 -0.667]",
                                   Image("[1.333 0 0 0.667 -0.667 -0.667]"),
                                   "EndTile",
                                   "PopClip",
                               }));
}

// The relative ImageSource resolves to the same part that ImageParts provides, since no other
// image is given.
TEST(ImageBrush, TransformAndStrokeFlag) {
    const auto rendered = RenderContent(
        R"(<Path Data="M 10,20 L 60,20" StrokeThickness="2"><Path.Stroke>)"
        R"(<ImageBrush ImageSource="../../../Resources/img.png" Viewbox="0,0,4,2" Viewport="0,0,4,2" )"
        R"(TileMode="Tile" Transform="1,0,0,1,7,0"><ImageBrush.Transform>)"
        R"(<MatrixTransform Matrix="2,0,0,2,0,0"/></ImageBrush.Transform></ImageBrush></Path.Stroke></Path>)",
        ImageParts());
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 7u);
    // The area is the stroke bounds: the line from 10 to 60 at y 20, grown by 2 on every side. The
    // tile matrix 0.5 is the inverse of the child Transform's scale of 2. The attribute's
    // translation of 7 does not appear.
    EXPECT_EQ(inner[1], "BeginTile area=[8 18 62 22] view=[0 0 4 2] ctm=[1 0 0 1 0 0] tile=[0.5 0 0 0.5 0 0] "
                        "mode=1 xstep=4 ystep=2 imagetile=1 stroke=1");
}

TEST(ImageBrush, UnreadableImagesPaintNothing) {
    // The parts include a GIF header, a PNG signature with nothing after it, and a TIFF header
    // followed by junk. Each case must render with code 0 and record only the clip push and pop.
    const std::pair<std::string, std::string> cases[] = {
        {"missing part", ImageBrush("", "/Resources/none.png")},
        {"GIF data", ImageBrush("", "/Resources/a.gif")},
        {"short data", ImageBrush("", "/Resources/short.png")},
        {"no ImageSource", "<ImageBrush/>"},
        {"ColorConvertedBitmap without space", ImageBrush("", "{ColorConvertedBitmap")},
        {"ColorConvertedBitmap brace kept", ImageBrush("", "{ColorConvertedBitmap /Resources/img.png}")},
        {"no pixels", ImageBrush("", "/Resources/bad.tif")},
        {"zero-width viewbox", ImageBrush(R"(Viewbox="0,0,0,2")")},
        {"negative viewport", ImageBrush(R"(Viewport="0,0,-1,2")")},
        {"viewbox below 0.01", ImageBrush(R"(Viewbox="0,0,0.0099,2")")},
        {"viewport that is no number", ImageBrush(R"(Viewport="0,0,abc,NaN")")},
        {"overflowing viewport", ImageBrush(R"(Viewport="1e308,0,1e308,1")")},
        {"singular transform", ImageBrush(R"(Transform="0,0,0,0,1,1")")},
    };
    for (const auto &[name, brush] : cases) {
        // Every case gets the same parts, so only the brush differs between them.
        const auto rendered =
            RenderContent(FilledPath(brush), {{kImagePart, MakePNG(4, 2)},
                                              {"/Resources/a.gif", std::string("GIF89a\x01\x00\x01\x00", 10)},
                                              {"/Resources/short.png", "\x89PNG"},
                                              {"/Resources/bad.tif", std::string("II*\0garbage-data", 16)}});
        EXPECT_EQ(rendered.code, 0) << name;
        EXPECT_EQ(Inner(rendered), (Lines{kPathClip, "PopClip"})) << name;
    }
}

// The first name in a ColorConvertedBitmap is taken as the image. The image is drawn even though
// the named profile part is absent.
TEST(ImageBrush, ColorConvertedBitmapNamesTheImageBeforeItsProfile) {
    const auto rendered = RenderContent(
        FilledPath(ImageBrush("", "{ColorConvertedBitmap /Resources/img.png /Resources/none.icc}")),
        ImageParts());
    const Lines inner = Inner(rendered);
    ASSERT_EQ(inner.size(), 5u);
    EXPECT_EQ(inner[3], Image("[4 0 0 2 0 0]"));
}

// ImageBrushPartName throws a code for each failure, and CodeAndOutput captures it. A missing
// ImageSource and a ColorConvertedBitmap with no names give different codes.
TEST(ImageBrush, LoadingFailuresThrowTheirCodes) {
    XXMLDocument document;
    const std::string markup = R"(<r><ImageBrush/><ImageBrush ImageSource="{ColorConvertedBitmap"/></r>)";
    document.Parse(markup.data(), markup.size());
    const XXMLElement *first = document.firstChild->firstChild;
    EXPECT_EQ(CodeAndOutput([&] { ImageBrushPartName("/", *first); }).first, kXPSNoImageSource);
    EXPECT_EQ(CodeAndOutput([&] { ImageBrushPartName("/", *first->nextSibling); }).first, kXPSBadImageSource);
}

// An image brush used as a Canvas opacity mask has mask bounds equal to the page, 100 x 200, not
// the shape's bounds. It also gets kind 1 rather than the kind 3 of a path's mask.
TEST(ImageBrush, AsOpacityMaskOfACanvas) {
    const auto rendered =
        RenderContent(R"(<Canvas><Canvas.OpacityMask>)" + ImageBrush("") +
                          R"(</Canvas.OpacityMask><Path Data="M 1,1 L 2,1 2,2 Z" Fill="#000000"/>)"
                          "</Canvas>",
                      ImageParts());
    EXPECT_EQ(rendered.code, 0);
    const Lines &log = rendered.log;
    // The full log is checked, because the Canvas adds save and restore entries around the mask.
    ASSERT_EQ(log.size(), 14u);
    EXPECT_EQ(log[2], "BeginMask bounds=[0 0 100 200] luminosity=0 cs=none backdrop=[] kind=1");
    EXPECT_EQ(log[5], Image("[4 0 0 2 0 0]"));
    EXPECT_EQ(log[6], "EndMask");
    EXPECT_EQ(log[9], "RestoreState");
    EXPECT_EQ(log[10], "PopMask");
}

// Reads x, y, width and height, and stores them as left, top, right and bottom, so "1,2,3,4"
// becomes 1,2 to 4,6. Missing values default to 0 for x and y and 1 for width and height. Extra
// numbers are ignored, text that is not a number reads as 0, and negative sizes are kept.
TEST(TileRectangle, ReadsUpToFourNumbers) {
    const std::pair<const char *, XRect> cases[] = {
        {"1,2,3,4", {1, 2, 4, 6}}, {" 1 , 2,3", {1, 2, 4, 3}},  {"", {0, 0, 1, 1}},
        {"5", {5, 0, 6, 1}},       {"1,2,3,4,5", {1, 2, 4, 6}}, {"a,b,-2,-3", {0, 0, -2, -3}},
    };
    for (const auto &[text, expected] : cases) {
        XRect rect;
        ParseXPSRect(text, rect);
        EXPECT_EQ(rect, expected) << text;
    }
}
