// PDF pages to image files: one file per page (or one multi-page TIFF file) in a destination folder, at a
// chosen resolution, colour model and format.
#pragma once

#include "kit/ImageConversion.h"
#include "kit/ImageConversionContext.h"

#include <filesystem>

#include <tiffio.h>

// Opens the PDF at `url` into pdfDocument; sourceURL becomes the URL. False when it cannot be read.
bool OpenSourcePDF(ImageConversionContext &context, const std::filesystem::path &url);
// Whether the source PDF is encrypted.
bool IsSourcePDFEncrypted(const ImageConversionContext &context);
// Unlocks the source PDF with the context's password; false without a document or a password, or when
// the password does not unlock it.
bool UnlockSourcePDF(ImageConversionContext &context);
// True when the source PDF is encrypted and still locked after trying the password.
bool IsSourcePDFLockedWithPassword(ImageConversionContext &context);

// Renders the source's pages into the destination folder. True when every page that was attempted was
// written; false for a missing source or destination, a PDF that cannot be opened, an encrypted PDF without
// a password that unlocks it (also one that opens without a password), or a page that failed. Files of a
// failed or cancelled page are removed; earlier pages stay. Progress reports (the page number) are made on
// the thread that renders the page.
bool ConvertPDFToImages(ImageConversion *conversion);
// The page loop over the context's open document; the context's succeeded flag.
bool RasterizePDFPages(ImageConversionContext &context, bool resizeOutput,
                       const ImageResizeOptions &resizeOptions);
