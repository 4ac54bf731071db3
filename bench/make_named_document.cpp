// Writes a one-page document of COUNT small filled squares in a grid. Each square is a Path named "n<i>"
// with a LinkTarget of the same name in the fixed document, so converting it registers COUNT named
// destinations; with --plain the squares carry no names and the document lists no targets.
//
// make_named_document [--plain] COUNT OUTPUT

#include "XPSPackageBuilder.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::fputs("usage: make_named_document [--plain] COUNT OUTPUT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    int arg = 1;
    bool plain = false;
    if (arg < argc && std::string_view(argv[arg]) == "--plain") {
        plain = true;
        ++arg;
    }
    if (argc - arg != 2)
        return Usage();
    const std::string_view countText = argv[arg];
    int count = 0;
    const auto [end, ec] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
    if (ec != std::errc() || end != countText.data() + countText.size() || count < 1)
        return Usage();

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
        builder.WriteTo(argv[arg + 1]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_named_document: %s\n", e.what());
        return 1;
    }
    std::printf("elements=%d names=%d\n", count, plain ? 0 : count);
    return 0;
}
