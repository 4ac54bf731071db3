/*
 * Initialises, resets and releases the extractor's working record; Init replaces the whole context
 * with a fresh default before the kit's initialisation runs on it.
 */
#include "pdfread/PDFImageExtractionContext.h"

#include <qpdf/QPDF.hh>

void InitPDFImageExtractionContext(PDFImageExtractionContext &context) {
    context = PDFImageExtractionContext{};
    InitImageConversionContext(context);
    context.imageCounter = 0;
}

void ResetPDFImageExtractionContext(PDFImageExtractionContext &context) {
    InitPDFImageExtractionContext(context);
}

void ReleasePDFImageExtractionContext(PDFImageExtractionContext &context) {
    DestroyImageConversionContext(context);
    context.objects.reset();
    context.pageColorSpaces = QPDFObjectHandle();
    context.walkedListings.clear();
}
