// Images from PDF pages: every image XObject a page lists (also through Form XObjects) and every inline
// image of its content, rebuilt from its dictionary and samples and written through the kit's image output.
#pragma once

#include "ImageConversion.h"
#include "ImageConversionContext.h"
#include "PDFImageRendering.h"

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

class QPDF;

// Form XObjects nested deeper than kPDFFormMaxNesting.
inline constexpr int kPDFFormNestingTooDeep = -407;
inline constexpr int kPDFFormMaxNesting = 32;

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
    // Image XObjects already written, each written once.
    std::set<QPDFObjGen> savedImages;
    // Form XObjects being walked.
    std::set<QPDFObjGen> walkingForms;
};

// Clears the context (InitImageConversionContext, counter 0).
void InitPDFImageExtractionContext(PDFImageExtractionContext &context);
// The same as InitPDFImageExtractionContext.
void ResetPDFImageExtractionContext(PDFImageExtractionContext &context);
// Releases what DestroyImageConversionContext releases, and the document's objects and the page's colour
// spaces.
void ReleasePDFImageExtractionContext(PDFImageExtractionContext &context);
// Opens the PDF at `url` into the context's pdfDocument and sets its sourceURL; true when it opened.
bool OpenPDFImageExtractionSource(PDFImageExtractionContext &context, const std::filesystem::path &url);

// Writes the images of the source PDF's pages into the destination folder as files of the chosen format,
// named "<base>_Page<n>_<k>.<extension>". False only for a missing record, source or destination, a PDF
// that cannot be opened, or an encrypted PDF without a password that unlocks it; images that cannot be
// rebuilt or written are skipped, and a cancelled run stops before the next page and returns true.
bool ExtractImagesFromPDF(ImageConversion *conversion);

// The page loop over the context's open document; always true.
bool ExtractImagesFromPDFPages(PDFImageExtractionContext &context);
// The images of a page's resources, descending into Form XObjects.
void ScanPageXObjects(PDFImageExtractionContext &context, QPDFObjectHandle page);
// An image XObject is saved, a Form XObject walked; anything else is passed over.
void ScanXObject(PDFImageExtractionContext &context, QPDFObjectHandle object, int depth = 0);
// The XObjects of a form's resources. A form already being walked is passed over; throws
// kPDFFormNestingTooDeep beyond kPDFFormMaxNesting levels.
void ScanFormXObject(PDFImageExtractionContext &context, QPDFObjectHandle form, int depth);
// Rebuilds and writes one image; the counter moves on when an image was made.
void SaveExtractedImage(PDFImageExtractionContext &context, QPDFObjectHandle dictionary,
                        QPDFObjectHandle stream);
