// Writes a document of PAGES Letter pages, each holding one filled square placed by its number, for
// measuring how soon a conversion of a long document stops when cancelled (Ctrl-C in xps_convert) while the
// package is read, while pages are drawn and after the last page.
//
// make_many_pages_document PAGES OUTPUT

#include "HarnessArguments.h"
#include "XPSPackageBuilder.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int kMaxPages = 10000000;

int Usage() {
    std::fputs("usage: make_many_pages_document PAGES OUTPUT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    int pages = 0;
    if (argc != 3 || !ParseNumber(argv[1], pages) || pages < 1 || pages > kMaxPages)
        return Usage();

    XPSDocumentParts document;
    XPSFixedDocumentParts &fixed = document.documents.emplace_back();
    fixed.pages.reserve(static_cast<size_t>(pages));
    for (int page = 0; page < pages; ++page) {
        // The square moves down the page with the page number, so no two pages are alike.
        const std::string y = std::to_string(40 + page % 900);
        fixed.pages.emplace_back(XPSPackageBuilder::FixedPage(
            XPSFlavor::XPS, "<Path Data=\"M 40," + y + " h 60 v 60 h -60 Z\" Fill=\"#FF3366CC\"/>"));
    }
    XPSPackageBuilder builder;
    builder.AddDocument(document);
    try {
        builder.WriteTo(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_many_pages_document: %s\n", e.what());
        return 1;
    }
    std::printf("pages=%d\n", pages);
    return 0;
}
