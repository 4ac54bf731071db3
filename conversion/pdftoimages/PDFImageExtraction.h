// Images from PDF pages: every image XObject a page lists (also through Form XObjects) and every inline
// image of its content, rebuilt from its dictionary and samples and written through the kit's image output.
#pragma once

#include "kit/ImageConversion.h"
#include "pdfread/PDFImageExtractionContext.h"
#include "pdfread/PDFImageRendering.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <filesystem>

// Form XObjects nested deeper than kPDFFormMaxNesting.
inline constexpr int kPDFFormNestingTooDeep = -407;
inline constexpr int kPDFFormMaxNesting = 32;

// Opens the PDF at `url` into the context's pdfDocument and sets its sourceURL; true when it opened.
bool OpenPDFImageExtractionSource(PDFImageExtractionContext &context, const std::filesystem::path &url);

// Writes the images of the source PDF's pages into the destination folder as files of the chosen format,
// named "<base>_Page<n>_<k>.<extension>". False only for a missing record, source or destination, a PDF
// that cannot be opened, an encrypted PDF without a password that unlocks it, or a run that rebuilt images
// but could write none of them (an unwritable folder); other images that cannot be rebuilt or written are
// skipped, and a cancelled run stops before the next page and returns true.
bool ExtractImagesFromPDF(ImageConversion *conversion);

// The page loop over the context's open document; always true.
bool ExtractImagesFromPDFPages(PDFImageExtractionContext &context);
// The images of a page's resources, descending into Form XObjects.
void ScanPageXObjects(PDFImageExtractionContext &context, QPDFObjectHandle page);
// Every entry of the XObject dictionary of `resources` (of the page or form `owner`), `depth` forms down
// (0: the page's own). A dictionary already walked on this page is passed over, so each place that lists
// an image saves it once per page however many paths lead there, and a form that lists itself ends.
// Below the page, a form that cannot be walked throws on to its page.
void ScanXObjectDictionary(PDFImageExtractionContext &context, QPDFObjectHandle owner,
                           QPDFObjectHandle resources, int depth);
// An image XObject is saved, a Form XObject walked; anything else is passed over.
void ScanXObject(PDFImageExtractionContext &context, QPDFObjectHandle object, int depth = 0);
// The XObjects of a form's resources; throws kPDFFormNestingTooDeep beyond kPDFFormMaxNesting levels.
void ScanFormXObject(PDFImageExtractionContext &context, QPDFObjectHandle form, int depth);
// Rebuilds and writes one image; the counter moves on when an image was made.
void SaveExtractedImage(PDFImageExtractionContext &context, QPDFObjectHandle dictionary,
                        QPDFObjectHandle stream);
