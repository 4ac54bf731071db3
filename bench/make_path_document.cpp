// Writes the path-heavy benchmark document: 36 pages of 816 x 1056 holding 600,000 small filled
// polygons in all, written in the abbreviated geometry syntax with a few fill colours. With OUTPUT standard
// output, only the document goes there and the counts printed go to standard error.
//
// make_path_document OUTPUT

#include "FVProgramEntry.h"
#include "PathDocumentShapes.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "XPSPackageBuilder.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Builds the path benchmark's page markup from shapes that one PathDocument::ShapeMaker yields in
// sequence, then writes it all as one package. main asks the maker for PathsOnPage(page) shapes
// per page in page order, AppendPath turns each into a closed Path, and ColorText gives its fill
// as "#AARRGGBB": 0xFF3366CC becomes "#FF3366CC", nine characters plus the terminator in the
// 10-byte buffer.
std::string ColorText(uint32_t argb) {
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", unsigned(argb));
    return text;
}

// The first point follows M and the rest follow a single L, space-separated, using the abbreviated
// syntax's implied repeat of the last command; Z closes back to the first point.
void AppendPath(std::string &markup, const PathDocument::Shape &shape) {
    markup += "<Path Data=\"M ";
    PathDocument::AppendCoordinate(markup, shape.x[0]);
    markup += ',';
    PathDocument::AppendCoordinate(markup, shape.y[0]);
    markup += " L";
    for (int i = 1; i < shape.pointCount; ++i) {
        markup += ' ';
        PathDocument::AppendCoordinate(markup, shape.x[size_t(i)]);
        markup += ',';
        PathDocument::AppendCoordinate(markup, shape.y[size_t(i)]);
    }
    markup += " Z\" Fill=\"" + ColorText(shape.color) + "\"/>\n";
}

} // namespace

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_path_document OUTPUT");
    // Exactly one operand is accepted; none or two makes the check below refuse.
    const auto files = usage.Operands(1, 1);
    if (usage.HelpAsked() || !files)
        return usage.Refuse();
    const std::string output = KeepStandardOutputForFile(files->front());
    CatchFileSizeLimit();
    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = std::to_string(PathDocument::kPageWidth);
    fixed.pageHeight = std::to_string(PathDocument::kPageHeight);
    // One maker serves every page, so each page continues the shape sequence where the previous
    // one stopped.
    PathDocument::ShapeMaker maker;
    PathDocument::Shape shape;
    for (int page = 0; page < PathDocument::kPages; ++page) {
        std::string content = "\n";
        for (int i = 0; i < PathDocument::PathsOnPage(page); ++i) {
            maker.Next(shape);
            AppendPath(content, shape);
        }
        fixed.pages.emplace_back(
            XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content, fixed.pageWidth, fixed.pageHeight));
    }
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    try {
        builder.WriteTo(output);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_path_document: %s\n", e.what());
        return 1;
    }
    // These counts are PathDocument's constants, not tallies kept by the loop.
    std::printf("pages=%d paths=%d\n", PathDocument::kPages, PathDocument::kPaths);
    return 0;
}
