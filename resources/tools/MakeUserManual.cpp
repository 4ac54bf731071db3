// Makes the user manual PDF from its Markdown text through the kit's text-to-PDF converter, at build time.
//
// folivo_make_user_manual MANUAL.md OUT.pdf

#include "TextToPDF.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: folivo_make_user_manual MANUAL.md OUT.pdf\n", stderr);
        return 2;
    }
    QGuiApplication application(argc, argv);
    TextToPDFConversionOptions options;
    options.sourceURLs.push_back({argv[1]});
    options.destinationURL = argv[2];
    options.saveAsSinglePDF = 1;
    // A4 with margins of 2 cm.
    options.customPageWidth = 595.28;
    options.customPageHeight = 841.89;
    options.leftMargin = options.rightMargin = options.topMargin = options.bottomMargin = 56.7;
    options.pdfDocumentAttributes.title = "Folivo User Manual";
    options.pdfDocumentAttributes.creator = "Folivo";
    if (!ConvertTextDocumentsToPDF(&options)) {
        std::fprintf(stderr, "folivo_make_user_manual: %s could not be made\n", argv[2]);
        return 1;
    }
    return 0;
}
