// Writes the documents of the resource benchmarks into a folder: images whose headers ask for far more
// pixels than a page shows, a page part that inflates beyond what markup may hold, one image painted by
// many brushes, many distinct images at the largest size decoded (alone, over pages and with text) and
// glyph runs of growing length, drawn once and drawn twice.
//
// make_hostile_documents FOLDER
//
// Convert each with xps_convert (which prints wall time and peak memory): the image documents to PDF, the
// runs to PDF and to text (--type 2); the images also to extracted images (--type 6).

#include "FVProgramEntry.h"
#include "HostileFiles.h"
#include "PNGBytes.h"
#include "ProgramUsage.h"
#include "XPSPackageBuilder.h"
#include "imageio/ImageEncoder.h"
#include "imageio/ImageMemorySink.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The side of the largest square image the renderer decodes at full size.
constexpr int kLargestSide = 7000;

std::string Encode(const char *type, int width, int height) {
    std::vector<uint8_t> samples(size_t(width) * height * 3);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = uint8_t(i * 7 + i / 97);
    ImageProperties properties;
    properties.dpiWidth = properties.dpiHeight = 96;
    ImageMemorySink sink;
    if (!ImageEncoder::ForType(type)->Encode({width, height, samples.data(), int64_t{width} * 3}, properties,
                                             sink))
        throw std::runtime_error("cannot encode an image");
    return {sink.Bytes().begin(), sink.Bytes().end()};
}

// A small JPEG whose frame header says `side` x `side`.
std::string HugeFrameJPEG(int side) {
    std::string jpeg = Encode("public.jpeg", 64, 64);
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 5] = jpeg[i + 7] = char(side >> 8);
            jpeg[i + 6] = jpeg[i + 8] = char(side & 0xFF);
            return jpeg;
        }
    throw std::runtime_error("no frame header");
}

// A square path at (x, y) filled with the whole image, whose pixels are at 96 dpi.
std::string ImagePath(const std::string &source, int pixels, int x, int y, int size) {
    const std::string box =
        std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(size) + "," + std::to_string(size);
    return "<Path Data=\"M " + std::to_string(x) + "," + std::to_string(y) + " h " + std::to_string(size) +
           " v " + std::to_string(size) + " h -" + std::to_string(size) +
           " Z\"><Path.Fill><ImageBrush ImageSource=\"" + source + "\" Viewbox=\"0,0," +
           std::to_string(pixels) + "," + std::to_string(pixels) + "\" Viewport=\"" + box +
           "\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
}

using Resources = std::vector<std::pair<std::string, std::string>>;

// One page of `side` x `side` units (letter size when empty) per content.
void Write(const std::string &path, const std::vector<std::string> &pages, const Resources &resources,
           const std::string &side = {}) {
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    for (const std::string &content : pages)
        fixed.pages.emplace_back(side.empty()
                                     ? XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content)
                                     : XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content, side, side));
    document.resources = resources;
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    builder.WriteTo(path);
    std::printf("%s\n", path.c_str());
}

// A run of `characters` letters at (10, 100), `size` units high. Drawn `twice`, each letter is drawn again
// a fiftieth of the size to the right of itself, as fake bold is.
std::string GlyphRun(int characters, const char *size = "1", bool twice = false) {
    std::string text, indices;
    for (int i = 0; i < characters; ++i) {
        text += char('a' + i % 26);
        if (twice) {
            text += text.back();
            indices += i == 0 ? ",2;" : ";,2;";
        }
    }
    return std::string("<Glyphs FontUri=\"/Resources/font.ttf\" FontRenderingEmSize=\"") + size +
           "\" OriginX=\"10\" OriginY=\"100\" Fill=\"#FF000000\" UnicodeString=\"" + text + "\"" +
           (twice ? " Indices=\"" + indices + "\"" : "") + "/>";
}

// `count` distinct image parts, each a small JPEG whose header asks for `side` x `side` pixels, painted side
// by side on one page; their part names start with `prefix`.
std::string DistinctImages(int count, int side, const std::string &prefix, Resources &resources) {
    const std::string jpeg = HugeFrameJPEG(side);
    std::string content;
    for (int i = 0; i < count; ++i) {
        const std::string name = "/Resources/" + prefix + std::to_string(i) + ".jpg";
        resources.emplace_back(name, jpeg);
        content += ImagePath(name, side, 10 + (i % 10) * 170, 10 + (i / 10) * 170, 160);
    }
    return content;
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_hostile_documents FOLDER");
    const auto operands = usage.Operands(1, 1);
    if (usage.HelpAsked() || !operands)
        return usage.Refuse();
    const std::string folder = std::string(operands->front()) + "/";
    CatchFileSizeLimit();
    try {
        Write(folder + "huge-jpeg.xps", {ImagePath("/Resources/huge.jpg", 16000, 10, 10, 700)},
              {{"/Resources/huge.jpg", HugeFrameJPEG(16000)}});
        Write(folder + "wide-png.xps", {ImagePath("/Resources/wide.png", 1 << 20, 10, 10, 700)},
              {{"/Resources/wide.png", ZeroPNG(1u << 20, 256, false)}});
        Write(folder + "inflating-page.xps", {std::string(size_t{1} << 30, ' ')}, {});
        std::string uses;
        for (int i = 0; i < 200; ++i)
            uses += ImagePath("/Resources/large.png", 3000, 10 + (i % 20) * 38, 10 + (i / 20) * 100, 36);
        Write(folder + "image-used-200-times.xps", {uses},
              {{"/Resources/large.png", ZeroPNG(3000, 3000, false)}});
        // Images at the largest size decoded, on a page large enough to be given it.
        for (int count : {4, 16, 64}) {
            Resources resources;
            const std::string content = DistinctImages(count, kLargestSide, "cap", resources);
            Write(folder + "images-at-cap-" + std::to_string(count) + ".xps", {content}, resources, "1800");
        }
        {
            Resources resources;
            std::vector<std::string> pages;
            for (int page = 0; page < 8; ++page)
                pages.push_back(DistinctImages(8, kLargestSide, "p" + std::to_string(page) + "-", resources));
            Write(folder + "images-at-cap-8-pages.xps", pages, resources, "1800");
        }
        std::ifstream fontFile(kFontPath, std::ios::binary);
        const std::string font{std::istreambuf_iterator<char>(fontFile), std::istreambuf_iterator<char>()};
        {
            Resources resources{{"/Resources/font.ttf", font}};
            const std::string content =
                DistinctImages(16, kLargestSide, "cap", resources) + GlyphRun(1000000, "12", true);
            Write(folder + "images-and-text.xps", {content}, resources, "1800");
        }
        for (int characters : {125000, 250000, 500000, 1000000}) {
            const std::string name = std::to_string(characters) + ".xps";
            Write(folder + "run-" + name, {GlyphRun(characters)}, {{"/Resources/font.ttf", font}});
            // The text keeps one copy of each letter.
            Write(folder + "run-twice-" + name, {GlyphRun(characters, "12", true)},
                  {{"/Resources/font.ttf", font}});
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_hostile_documents: %s\n", e.what());
        return 1;
    }
    return 0;
}
