// The convert layer's entry points: the drivers that turn an opened document into output (PDF, text,
// extracted images), what they share, the PDF output's helpers and the outline export.
#pragma once

#include "convert/XPSOutlineExportEntry.h"
#include "imageio/ImageRaster.h"
#include "output/XOutputFileStream.h"
#include "pixmap/XPixelMap.h"
#include "pixmap/XPixelPageBox.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

class XCairoPDFSurface;
class XDrawingContext;
class XFontRegistryEntry;
class XFreeTypeLibrary;
class XSafeOutputFile;
struct XPSDocument;
struct XPSPage;
struct XPSLinkTarget;

// Drivers: they expect the document open, its first page loaded and its settings, resolution, image
// compression and progress record set. Codes thrown while pages are converted stop the conversion and
// the output is completed with what was made. An output file that could not be created or written gives
// kOutputFileFailed, with its cause in the settings (NoteXPSOutputError); once a write failed, no further
// page is drawn.

// The 1-based page range of the document's settings, corrected against the page count, written back
// into the settings. `first` > `last` means no page.
void ApplyXPSPageRange(XPSDocument &document, int64_t &first, int64_t &last);

// Reports page `pageIndex` + 1 through the document's progress record, when it has a callback.
void PostXPSPageProgress(const XPSDocument &document, int64_t pageIndex);

// True once the conversion was cancelled through the document's progress record. A driver then stops at
// once and keeps nothing of a PDF it was writing.
bool IsXPSConversionCancelled(const XPSDocument &document);

// Gives the document's settings `error` as the cause of their output's failure (outputError), unless it
// is 0 or a cause is given already.
void NoteXPSOutputError(XPSDocument &document, int error);

// PDF driver

// Writes the page range into a PDF file at `destinationURL` through XSafeOutputFile. 0 when the file is
// complete (or, for an empty range, not made), and when the conversion was cancelled (the file is then
// given up, before the next page or wherever its completion is). Without a file, and with the destination as it was: the
// code that stopped the range's first page, kOutputIsSource when the destination is the settings' source,
// or kOutputFileFailed when the file could not be created or fully written. cairo's bytes go through the
// compressing writer when `throughWriter` is set (XCairoPDFFile.h): kPDFOutputUnrecognised, with what it
// expected in `writerFailure` (when given), when it could not follow them, and converting again without it
// makes the file. With `outputFile`, the file is written through it (opened at the first page when it is not
// open yet) and is left open, not committed, on kPDFOutputUnrecognised, so that the conversion made again
// writes into the destination opened once (a pipe keeps its reader).
int32_t ConvertXPSToPDF(XPSDocument &document, const std::filesystem::path &destinationURL,
                        bool throughWriter = true, std::string *writerFailure = nullptr,
                        XSafeOutputFile *outputFile = nullptr);

// Writes every page of the document (the range is not applied and no progress is reported) into a PDF
// file at `destinationURL`, through XSafeOutputFile, with the page-description drawing device. A code
// thrown for a page ends the conversion; the file then holds the pages before it and, as its last page,
// what that page drew. 0 when the file is complete; without a file, and with the destination as it was:
// the code that stopped the first page, kOutputIsSource when the destination is the settings' source, or
// kOutputFileFailed; `throughWriter`, `writerFailure`, `outputFile` and kPDFOutputUnrecognised as for
// ConvertXPSToPDF.
int32_t ConvertXPSToPDFWithCoreGraphics(XPSDocument &document, const std::filesystem::path &destinationURL,
                                        bool throughWriter = true, std::string *writerFailure = nullptr,
                                        XSafeOutputFile *outputFile = nullptr);

// Names (0, 0) of the current page for each link target of that page, from `first` on, that no element
// on the page carried.
void AddXPSPageLinkTargets(XPSDocument &document, XPSLinkTarget *first, XDrawingContext &device);

// Names (0, 0) of each page that a page-number hyperlink of the converted pages leads to, by its number;
// only pages with an index from `firstIndex` to `lastIndex` (both included) are written, so only those are
// named.
void AddXPSPageNumberDestinations(const XPSDocument &document, XDrawingContext &device, int64_t firstIndex,
                                  int64_t lastIndex);

// Names (0, 0) of each page whose byte in `linkedPages` is set, by its index, so that page-number
// hyperlinks find a destination.
void AddPageNumberDestinations(std::span<const uint8_t> linkedPages, XDrawingContext &device);

// Title, Creator, Subject and Keywords from the core properties, both dates at `now` and the producer;
// nothing without a surface or core properties.
void SetXPSPDFMetadata(const XPSDocument &document, XCairoPDFSurface *surface, std::time_t now);

// Page images: pages drawn into pixel maps through the raster device

// Pages ExportXPSPagesAsJPEG writes at most, and the box and scale it draws them in.
inline constexpr long kXPSMaxJPEGPages = 24;
inline constexpr double kXPSJPEGBoxWidth = 1536;
inline constexpr double kXPSJPEGBoxHeight = 2008;

// A new DeviceRGB pixel map of the loaded page, white where nothing is drawn, at the document's
// resolution: scaled by `scale`, or with `fit` by the whole-pixel factors that fit it into the box
// (times `scale`). Drawn with the raster device's profile; the slots and cursor are as for RenderXPSPage.
// Every page gets a map: one beyond `budget` (the pixel budget, or less where the map's file format holds
// less) is drawn scaled down whole to fit it, and a side of less than a pixel is widened to one, with a
// warning on standard output (XPixelPageBox.h). Throws what the page render throws.
XPixelMapPtr RenderXPSPageToPixmap(XPSPage &page, std::unique_ptr<XFontRegistryEntry> &fontCache,
                                   std::shared_ptr<XFreeTypeLibrary> &fontLibrary, XPSDocument &document,
                                   XPSLinkTarget *&linkCursor, double boxWidth, double boxHeight,
                                   double scale, bool fit, const XPageImageBudget &budget = {});

// The samples of a page's pixel map for the image writers: RGB, each pixel's fourth byte not read.
ImageRaster XPSPageImageRaster(const XPixelMap &map);

// Writes the first kXPSMaxJPEGPages pages as JPEG files into `folder`, each named after the document's
// file without its extension followed by its number n from 1 as "%3ld" and ".JPEG". Returns 0; throws
// what loading or drawing a page throws, and kOutputFileFailed when a file cannot be written.
int32_t RenderXPSPagesToJPEG(XPSDocument &document, const std::filesystem::path &folder, bool fit,
                             double boxWidth, double boxHeight, double scale);

// Opens the document (a document that does not open has no pages) and writes its pages as
// RenderXPSPagesToJPEG does, unfitted in a 1536 x 2008 box at scale 1. True; throws as that does.
bool ExportXPSPagesAsJPEG(const std::filesystem::path &sourceURL, const std::filesystem::path &folder);

// Text driver

// Writes the page range's text into the settings' destination file, UTF-16 little-endian for conversion
// type 3, else UTF-8, after a byte-order mark, through XSafeOutputFile. Throws kOutputFileFailed when the
// file cannot be created and kOutputIsSource when it is the source. Without a file, and with the
// destination as it was: the code that stopped the range's first page, or kOutputFileFailed when the
// text could not be fully written.
int32_t ConvertXPSToText(XPSDocument &document);

// Image driver

// Writes the images drawn on the pages of the range into the settings' destination folder in the output
// kind of the image extraction device (XImageExtractorDrawingContext::kKind...).
int32_t ExtractXPSImages(XPSDocument &document, int32_t kind);

// Outline export

// Appends the document's outline to `array` when both exist.
void CopyXPSOutlineToArray(XPSDocument &document, std::vector<XPSOutlineExportEntry> *array);
