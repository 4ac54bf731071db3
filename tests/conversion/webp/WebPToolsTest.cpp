#include "PNGBytes.h"
#include "imaging/ImageToImageFixtures.h"

#include "ImageMagickReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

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
    EXPECT_EQ(Identify(cropped, "%w %h") + " " + MagickOpaque(cropped.string()), "16 8 true");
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

TEST(WebPTools, BrokenFilesAreToldByTheReaderAndWriterThatMetThem) {
    const ScratchFolder folder;
    const auto write = [&](const char *name, const std::string &bytes) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // A PNG whose header gives a width of 0.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, 0);
    PutBigEndian(header, 1);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IEND", "");
    // A little-endian TIFF signature and nothing a directory could be read from.
    const fs::path noDirectory = write("broken.tif", std::string("II*\0\xff\xff\xff\x7f", 8) + "garbage");
    // A TIFF of 65535 x 65535 8-bit gray pixels: its RGBA raster passes the pixel budget.
    std::string huge("II*\0\x08\0\0\0", 8);
    const auto entry = [&huge](uint16_t tag, uint16_t type, uint32_t value) {
        const uint8_t bytes[12] = {
            uint8_t(tag),        uint8_t(tag >> 8),    uint8_t(type),       0, 1, 0, 0, 0, uint8_t(value),
            uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        huge.append(reinterpret_cast<const char *>(bytes), 12);
    };
    huge += std::string("\x08\0", 2);
    for (const auto &[tag, type, value] :
         std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>{{256, 3, 65535},
                                                               {257, 3, 65535},
                                                               {258, 3, 8},
                                                               {259, 3, 1},
                                                               {262, 3, 1},
                                                               {273, 4, 110},
                                                               {277, 3, 1},
                                                               {279, 4, 0xFFFE0001u}})
        entry(tag, type, value);
    huge += std::string(4, '\0') + std::string(16, '\x80');

    const fs::path badPNG = write("zero.png", png);
    const fs::path hugeTIFF = write("huge.tif", huge);
    const struct {
        fs::path input;
        std::string messages[2];
    } encoderCases[] = {
        {badPNG,
         {"libpng error: IHDR: bad width\n", "Error! Could not process file " + badPNG.string() + "\n"}},
        {noDirectory,
         {"Error! Cannot open TIFF file '" + noDirectory.string() + "'\n",
          "Error! Could not process file " + noDirectory.string() + "\n"}},
        {hugeTIFF, {"Error allocating TIFF RGBA memory!\n", "Error! Could not process file"}},
    };
    for (const auto &c : encoderCases) {
        SCOPED_TRACE(c.input);
        const ToolResult result = Encoder(Quoted(c.input) + " -o " + Quoted(folder / "out.webp"));
        EXPECT_NE(result.exitCode, 0);
        for (const std::string &message : c.messages)
            EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(folder / "out.webp"));
    }

    // The decoder: a folder opens but cannot be read; an output folder that is missing cannot be opened.
    const fs::path webp = folder / "half.webp";
    ASSERT_EQ(Encoder("-lossless -quiet " + Quoted(MakeHalfTransparent(folder / "half.png", 8, 4)) + " -o " +
                      Quoted(webp))
                  .exitCode,
              0);
    const fs::path directory = folder / "a folder";
    fs::create_directory(directory);
    struct stat info {};
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    const fs::path missing = folder / "missing" / "out.png";
    const struct {
        std::string arguments;
        std::string message;
    } decoderCases[] = {
        {Quoted(directory) + " -o " + Quoted(folder / "out.png"),
         "Could not read " + std::to_string(info.st_size) + " bytes of data from file " + directory.string() +
             "\n"},
        {Quoted(webp) + " -o " + Quoted(missing), "Error opening output file " + missing.string() + "\n"},
    };
    for (const auto &c : decoderCases) {
        SCOPED_TRACE(c.arguments);
        const ToolResult result = Decoder(c.arguments);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fs::exists(folder / "out.png"));
}
