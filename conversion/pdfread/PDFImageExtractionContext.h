// The working record of one run of the PDF image extractor: the kit's converter context with the image
// names, the document's objects and the listings of XObjects walked on the page.
#pragma once

#include "kit/ImageConversionContext.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

class QPDF;

struct PDFImageExtractionContext : ImageConversionContext {
    // The base name, an underscore, the word for page, the page number and an underscore.
    std::string imageNamePrefix;
    // The number of the next image of the current page; 1 at the start of each page.
    int64_t imageCounter = 0;
    // The current page's ColorSpace resources, for colour spaces given by name.
    QPDFObjectHandle pageColorSpaces;
    // The folder the images are written to.
    std::filesystem::path destinationFolder;
    // The document's objects, read through qpdf.
    std::shared_ptr<QPDF> objects;
    // Images rebuilt, and those of them written to their files.
    int64_t imagesMade = 0;
    int64_t imagesWritten = 0;
    // The XObject dictionaries walked (or being walked) on the current page, each walked once however many
    // paths lead to it.
    std::set<QPDFObjGen> walkedListings;
};

// Clears the context (InitImageConversionContext, counter 0).
void InitPDFImageExtractionContext(PDFImageExtractionContext &context);
// The same as InitPDFImageExtractionContext.
void ResetPDFImageExtractionContext(PDFImageExtractionContext &context);
// Releases what DestroyImageConversionContext releases, and the document's objects and the page's colour
// spaces.
void ReleasePDFImageExtractionContext(PDFImageExtractionContext &context);
