#include "imaging/ImageToImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace ImageToImageFixtures;

namespace {

ToolResult Encoder(const std::string &arguments) {
    return RunCommandWithStatus(std::string(FOLIVO_WEBP_ENCODER) + " " + arguments + " 2>&1");
}

ToolResult Decoder(const std::string &arguments) {
    return RunCommandWithStatus(std::string(FOLIVO_WEBP_DECODER) + " " + arguments + " 2>&1");
}

} // namespace

TEST(WebPTools, EncoderWritesTheFileItsOptionsAskFor) {
    const ScratchFolder folder;
    const fs::path png = MakeHalfTransparent(folder / "half.png", 64, 32);
    ASSERT_EQ(RunCommandWithStatus("exiv2 -M'set Exif.Image.Artist Folivo' " + Quoted(png)).exitCode, 0);

    const fs::path lossless = folder / "lossless.webp";
    ToolResult result = Encoder("-lossless -metadata exif " + Quoted(png) + " -o " + Quoted(lossless));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Lossless features used:"), std::string::npos) << result.output;
    const std::string info = RunCommand("webpinfo " + Quoted(lossless));
    EXPECT_NE(info.find("Format: Lossless"), std::string::npos) << info;
    EXPECT_NE(info.find("Alpha: 1"), std::string::npos) << info;
    EXPECT_EQ(RunCommand("exiv2 -q -K Exif.Image.Artist -Pv " + Quoted(lossless)), "Folivo\n");
    EXPECT_EQ(Identify(lossless, "%[fx:round(255*p{10,10}.a)] %[fx:round(255*p{50,10}.a)]"), "255 0");

    const fs::path cropped = folder / "cropped.webp";
    result = Encoder("-q 80 -noalpha -crop 0 0 32 32 -resize 16 8 -print_psnr " + Quoted(png) + " -o " +
                     Quoted(cropped));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("PSNR:"), std::string::npos) << result.output;
    EXPECT_EQ(Identify(cropped, "%w %h %[opaque]"), "16 8 true");
    EXPECT_EQ(Identify(cropped, "%[fx:255*p{8,4}.r>240&&255*p{8,4}.b<20]"), "1");

    const struct {
        const char *arguments;
        const char *message;
    } failures[] = {
        {"-q", "Missing argument"},
        {"-metadata gps x.png", "Could not process option"},
        {"-frobnicate x.png", "Unknown option"},
        {"-o out.webp", "No input file specified"},
        {"missing.png -o out.webp", "Error! Cannot open input file"},
    };
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.arguments);
        result = Encoder(failure.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(failure.message), std::string::npos) << result.output;
    }
    result = Encoder("-h");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("   cwebp [options] -q quality input.png -o output.webp\n"),
              std::string::npos);
}

TEST(WebPTools, DecoderSavesEachFormat) {
    const ScratchFolder folder;
    const fs::path png = MakeHalfTransparent(folder / "half.png", 40, 20);
    const fs::path webp = folder / "half.webp";
    ASSERT_EQ(Encoder("-lossless -quiet " + Quoted(png) + " -o " + Quoted(webp)).exitCode, 0);
    const struct {
        const char *option;
        const char *file;
        const char *identified;
    } cases[] = {
        {"", "out.png", "PNG 40 20"},
        {"-pam", "out.pam", "PAM 40 20"},
        {"-bmp", "out.bmp", "BMP3 40 20"},
        {"-tiff", "out.tif", "TIFF 40 20"},
        {"-pgm", "out.pgm", "PGM 40 30"},
        {"-alpha", "alpha.pgm", "PGM 40 20"},
        {"-incremental -scale 20 10", "small.png", "PNG 20 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ToolResult result = Decoder(Quoted(webp) + " " + c.option + " -o " + Quoted(folder / c.file));
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(Identify(folder / c.file, "%m %w %h"), c.identified);
    }
    EXPECT_EQ(PixelRGB(folder / "out.png", 5, 5), "255,0,0");
    EXPECT_EQ(Identify(folder / "out.tif", "%[fx:round(255*p{30,5}.a)]"), "0");
    EXPECT_EQ(Identify(folder / "alpha.pgm", "%[fx:round(255*p{5,5}.r)] %[fx:round(255*p{30,5}.r)]"),
              "255 0");

    ToolResult result = Decoder(Quoted(png) + " -o " + Quoted(folder / "x.png"));
    EXPECT_NE(result.exitCode, 0);
    result = Decoder(Quoted(folder / "missing.webp") + " -o " + Quoted(folder / "x.png"));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("cannot open input file"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(folder / "x.png"));
    result = Decoder("-h");
    EXPECT_NE(result.output.find("Usage: dwebp in_file [options] [-o out_file]"), std::string::npos);
}
