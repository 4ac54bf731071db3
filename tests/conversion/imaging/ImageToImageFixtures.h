// Source images made in the test with ImageMagick, conversions through the kit's image converters, and
// the independent readers (identify, exiv2, tiffinfo, webpinfo) that check what was written.
#pragma once

#include "ScratchFolder.h"
#include "ShellCommand.h"
#include "kit/ImageConversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ImageToImageFixtures {

namespace fs = std::filesystem;

inline std::string Quoted(const fs::path &path) {
    return "'" + path.string() + "'";
}

// Runs ImageMagick's convert with `arguments` and the output path; fails the test when it fails.
inline fs::path MakeImage(const fs::path &path, const std::string &arguments) {
    const std::string command = "convert " + arguments + " " + Quoted(path) + " 2>&1";
    const ToolResult result = RunCommandWithStatus(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    return path;
}

// A 1000 x 500 picture: red top half with a white square in the top left corner, blue bottom half.
inline fs::path MakeWidePicture(const fs::path &path) {
    return MakeImage(path, "-size 1000x500 xc:blue -fill red -draw 'rectangle 0,0 999,249' -fill white "
                           "-draw 'rectangle 0,0 99,99' -alpha off -density 300x150 -units PixelsPerInch");
}

// A picture whose left half is opaque red and whose right half is transparent.
inline fs::path MakeHalfTransparent(const fs::path &path, int width, int height) {
    return MakeImage(path, "-size " + std::to_string(width) + "x" + std::to_string(height) +
                               " xc:none -fill red -draw 'rectangle 0,0 " + std::to_string(width / 2 - 1) +
                               "," + std::to_string(height - 1) + "'");
}

// identify's answer for `format` (for example "%w %h"), resolutions in dots per inch.
inline std::string Identify(const fs::path &path, const std::string &format) {
    return RunCommand("identify -units PixelsPerInch -format '" + format + "' " + Quoted(path) + "[0] 2>&1");
}

// The colour of pixel (x, y) as "r,g,b" (0 to 255) on white where it is transparent.
inline std::string PixelRGB(const fs::path &path, int x, int y) {
    return RunCommand("convert " + Quoted(path) +
                      "[0] -background white -flatten -depth 8 -format '%[fx:round(255*p{" +
                      std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:round(255*p{" +
                      std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:round(255*p{" +
                      std::to_string(x) + "," + std::to_string(y) + "}.b)]' info: 2>&1");
}

// A conversion record of the source into `destination` in `format`, quality 0.9.
inline ImageConversion Conversion(const fs::path &source, const fs::path &destination, int32_t format) {
    ImageConversion conversion;
    conversion.sourceURL = source;
    conversion.destinationURL = destination;
    conversion.options.imageFormat = format;
    conversion.options.quality = 0.9;
    return conversion;
}

} // namespace ImageToImageFixtures
