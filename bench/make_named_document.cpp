// Writes a one-page document of COUNT small filled squares in a grid. Each square is a Path named "n<i>"
// with a LinkTarget of the same name in the fixed document, so converting it registers COUNT named
// destinations; with --plain the squares carry no names and the document lists no targets. With OUTPUT
// standard output, only the document goes there and the counts printed go to standard error.
//
// make_named_document [--plain] COUNT OUTPUT

#include "FVProgramEntry.h"
#include "HarnessArguments.h"
#include "ProgramUsage.h"
#include "StandardOutputFile.h"
#include "XPSPackageBuilder.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char **argv) {
    const ProgramUsage usage(argc, argv, "make_named_document [--plain] COUNT OUTPUT");
    if (usage.HelpAsked())
        return usage.Help();
    bool plain = false;
    const auto option = [&plain](std::string_view name, HarnessArguments &) {
        plain = name == "--plain";
        return plain;
    };
    const char *countText = nullptr;
    const char *named = nullptr;
    int count = 0;
    if (!HarnessArguments(argc, argv).Read(option, countText, named) || !ParseNumber(countText, count) ||
        count < 1)
        return usage.Wrong();
    const std::string output = KeepStandardOutputForFile(named);
    CatchFileSizeLimit();

    // Squares of 1 x 1 unit on a 2-unit grid across the page, rows as needed.
    constexpr int kColumns = 400;
    std::string content = "\n";
    XPSPageParts page;
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(2 * (i % kColumns));
        const std::string y = std::to_string(2 * (i / kColumns));
        content += "<Path";
        if (!plain) {
            const std::string name = "n" + std::to_string(i);
            content += " Name=\"" + name + "\"";
            page.linkTargets.push_back(name);
        }
        content += " Data=\"M " + x + "," + y + " h 1 v 1 h -1 Z\" Fill=\"#FF3366CC\"/>\n";
    }
    const std::string height = std::to_string(2 * (count / kColumns + 1));
    page.markup = XPSPackageBuilder::FixedPage(XPSFlavor::XPS, content, "800", height);

    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pageWidth = "800";
    fixed.pageHeight = height;
    fixed.pages.push_back(std::move(page));
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    try {
        builder.WriteTo(output);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_named_document: %s\n", e.what());
        return 1;
    }
    std::printf("elements=%d names=%d\n", count, plain ? 0 : count);
    return 0;
}
