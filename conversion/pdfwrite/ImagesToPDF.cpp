/*
 * Turns image files into PDF pages, either one PDF per source file or one PDF holding them all. A
 * caller fills an ImagesToPDFContext from the options (init, options, progress), runs one of the
 * two loops and then destroys the context. For each file, AddImageFileToPDF points the context at
 * a PDFAssembly and a page index, then decodes each image of the file. PrepareImagePageOptions
 * installs callbacks so that each encoded image reaches AddEncodedImagePage, which wraps it in a
 * one-page PDF, inserts it and sizes its boxes to the paper. Progress is reported and cancellation
 * checked once per source.
 */
#include "pdfwrite/ImagesToPDF.h"

#include "FVUtil.h"
#include "imaging/ImagePDFPage.h"
#include "imaging/ImageToImage.h"
#include "imaging/SourceImageLoading.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"
#include "kit/NewPDFFile.h"
#include "pdfwrite/PDFAssembly.h"
#include "stream/XSourceFileGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// Passed as the resize unit, so that the width set below is a percentage: either scalePercent or
// the value that caps resolution.
constexpr int32_t kUnitPercent = 1;

// userData is the ImagesToPDFContext stored by PrepareImagePageOptions.
void EncodedImageReady(const std::vector<uint8_t> &data, void *userData) {
    AddEncodedImagePage(*static_cast<ImagesToPDFContext *>(userData), data);
}

// Each further representation gets the same page options as the first.
void NextRepresentation(ImageConversionContext &imageContext, ImageResizeOptions &resizeOptions,
                        void *userData) {
    PrepareImagePageOptions(*static_cast<ImagesToPDFContext *>(userData), imageContext, resizeOptions);
}

} // namespace

// Without a selector nothing is reported.
void ReportToPDFProgress(const ProgressCallbackInfo &progress, int64_t status) {
    if (progress.selector)
        progress.selector(progress.object, status);
}

// Without a progress object nothing ever counts as cancelled.
bool ToPDFConversionCancelled(const ProgressCallbackInfo &progress) {
    return progress.object && progress.object->IsConversionCancelled();
}

void InitImagesToPDFContext(ImagesToPDFContext &context) {
    // Resets every field before initializing the base image context, then makes the base produce
    // PDF.
    context = ImagesToPDFContext{};
    InitImageConversionContext(context.base);
    context.base.imageFormat = kImageFormatPDF;
}

void DestroyImagesToPDFContext(ImagesToPDFContext &context) {
    // Only the base image context holds resources that are released here.
    DestroyImageConversionContext(context.base);
}

void SetImagesToPDFOptions(ImagesToPDFContext &context, const ImagesToPDFConversionOptions &options) {
    SetImagesToPDFValues(context, options.sourceList, options.quality, options.imageFormat, options.colorMode,
                         options.pageSizeMode, options.paperWidth, options.paperHeight, options.leftMargin,
                         options.rightMargin, options.topMargin, options.bottomMargin, options.orientation,
                         options.scalePercent, options.maxResolution, options.noHorizontalPadding,
                         options.noVerticalPadding, options.pdfDocumentAttributes);
}

void SetImagesToPDFValues(ImagesToPDFContext &context, const std::vector<ImageToPDFSource> &sourceList,
                          double quality, int32_t imageFormat, int32_t colorMode, int32_t pageSizeMode,
                          uint64_t paperWidth, uint64_t paperHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, int64_t orientation, int64_t scalePercent,
                          int64_t maxResolution, uint8_t noHorizontalPadding, uint8_t noVerticalPadding,
                          const PDFDocumentAttributes &pdfDocumentAttributes) {
    // rotationAngle is not among these; it is set per source in AddImageFileToPDF.
    context.sourceList = sourceList;
    context.quality = quality;
    context.imageFormat = imageFormat;
    context.colorMode = colorMode;
    context.pageSizeMode = pageSizeMode;
    context.paperWidth = paperWidth;
    context.paperHeight = paperHeight;
    context.leftMargin = leftMargin;
    context.rightMargin = rightMargin;
    context.topMargin = topMargin;
    context.bottomMargin = bottomMargin;
    context.orientation = orientation;
    context.scalePercent = scalePercent;
    context.maxResolution = maxResolution;
    context.noHorizontalPadding = noHorizontalPadding;
    context.noVerticalPadding = noVerticalPadding;
    context.pdfDocumentAttributes = pdfDocumentAttributes;
}

void SetImagesToPDFProgress(ImagesToPDFContext &context, const ProgressCallbackInfo &progress) {
    context.progress = progress;
}

bool ConvertImagesToPDF(const ImagesToPDFConversionOptions *options) {
    // A null options pointer converts nothing.
    if (!options)
        return false;
    std::vector<std::filesystem::path> sources;
    for (const ImageToPDFSource &source : options->sourceList)
        sources.push_back(source.filePath);
    // The guard covers every source path for the whole conversion.
    const XSourceFileGuard guard(sources);
    ImagesToPDFContext context;
    InitImagesToPDFContext(context);
    SetImagesToPDFOptions(context, *options);
    SetImagesToPDFProgress(context, options->progressCallback);
    bool result = false;
    // A memory shortage is noted and reported as false, and the context is still destroyed
    // afterwards.
    try {
        result = options->saveAsSinglePDF ? ConvertImagesToSinglePDF(context, options->destinationURL)
                                          : ConvertImagesToSeparatePDFs(context, options->destinationURL);
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
    }
    DestroyImagesToPDFContext(context);
    return result;
}

PaperRect ComputePaperRect(const ImagesToPDFContext &context) {
    // Mode 0 has no paper: a default rect, and neither fit box nor page boxes are set later.
    if (context.pageSizeMode == 0)
        return {};
    const auto width = static_cast<double>(context.paperWidth);
    const auto height = static_cast<double>(context.paperHeight);
    // Orientation 1 swaps the sides: 612 by 792 becomes 792 by 612.
    if (context.orientation == 1)
        return {0, 0, height, width};
    return {0, 0, width, height};
}

KitSize PrintableSize(const ImagesToPDFContext &context) {
    const PaperRect paper = ComputePaperRect(context);
    // Example: 612 by 792 paper with 36 on each side leaves 540 by 720.
    return {paper.width - context.leftMargin - context.rightMargin,
            paper.height - context.topMargin - context.bottomMargin};
}

void PrepareImagePageOptions(ImagesToPDFContext &context, ImageConversionContext &imageContext,
                             ImageResizeOptions &resizeOptions) {
    // The callbacks point back at this context, so it must outlive the image conversion.
    SetOutputOptions(imageContext, context.imageFormat, {}, context.quality);
    imageContext.encodedDataHandler = EncodedImageReady;
    imageContext.encodedDataUserData = &context;
    imageContext.resizeOptionsHandler = NextRepresentation;
    imageContext.resizeOptionsUserData = &context;

    resizeOptions = ImageResizeOptions{};
    // Without a resolution cap, the image is scaled by scalePercent.
    resizeOptions.resizeBySize = 1;
    resizeOptions.resizeEnabled = 1;
    resizeOptions.unit = kUnitPercent;
    resizeOptions.fitMode = 0;
    resizeOptions.width = static_cast<double>(context.scalePercent);

    const KitSize printable = PrintableSize(context);
    if (context.maxResolution > 0) {
        double resolutionX = 0;
        double resolutionY = 0;
        if (context.pageSizeMode == 1) {
            // With paper, resolution is pixels per printable inch: 3000 pixels across 540 points
            // give 3000 / 540 * 72 = 400.
            resolutionX = CurrentPixelWidth(imageContext) / printable.width * 72;
            resolutionY = CurrentPixelHeight(imageContext) / printable.height * 72;
        } else {
            resolutionX = SourceResolutionX(imageContext);
            resolutionY = SourceResolutionY(imageContext);
        }
        const auto cap = static_cast<double>(context.maxResolution);
        // The larger of the two resolutions decides, so both end up within the cap. With a cap of
        // 200 and 400 measured, width becomes 20000 / 400 = 50 percent, replacing scalePercent,
        // and the output resolution is fixed at 200.
        if (resolutionX > cap || resolutionY > cap) {
            const auto scaled = static_cast<float>(cap * 100);
            resizeOptions.width = scaled / std::max(resolutionX, resolutionY);
            imageContext.fixedResolution = cap;
        }
    }

    SetColorMode(imageContext, context.colorMode);
    imageContext.rotationAngle = context.rotationAngle;
    // With paper, the image is fitted into the printable area.
    if (context.pageSizeMode != 0) {
        imageContext.fitBoxWidth = printable.width;
        imageContext.fitBoxHeight = printable.height;
    }
}

void AddEncodedImagePage(ImagesToPDFContext &context, const std::vector<uint8_t> &encoded) {
    // Images arriving while no file is being added are dropped.
    if (!context.document)
        return;
    KitSize size;
    // size receives the page's dimensions, which the padding below uses.
    const std::vector<uint8_t> page = MakeImagePDFPage(encoded, size);
    const std::shared_ptr<PDFSource> source = PDFSource::OpenBytes(page);
    // When no page is inserted, the index does not advance and pageAdded is not set.
    if (!source || context.document->InsertPages(source, context.pageIndex) == 0)
        return;
    if (context.pageSizeMode != 0) {
        const PaperRect paper = ComputePaperRect(context);
        const KitSize printable = PrintableSize(context);
        // The space the image leaves free in the printable area, unless padding is off for that
        // side: a printable width of 540 and an image of 400 give 140.
        const double freeWidth =
            !context.noHorizontalPadding && printable.width > size.width ? printable.width - size.width : 0;
        const double freeHeight =
            !context.noVerticalPadding && printable.height > size.height ? printable.height - size.height : 0;
        // The media box grows by the free space, while the crop box starts at freeWidth and keeps
        // the paper size. With 140 free on 612 paper, the media box is 752 wide and the crop box
        // runs from 140 for 612; centring puts the 400-wide image at 176.
        const PDFBox media{0, 0, paper.width + freeWidth, paper.height + freeHeight};
        context.document->SetPageBoxes(context.pageIndex, media, {freeWidth, 0, paper.width, paper.height});
        // Centred on the media box, the image lies wholly inside the crop box; at the origin the crop box
        // would cut off its left part.
        context.document->MovePageContent(context.pageIndex, (media.width - size.width) / 2,
                                          (media.height - size.height) / 2);
    }
    ++context.pageIndex;
    context.pageAdded = 1;
}

bool AddImageFileToPDF(ImagesToPDFContext &context, const std::filesystem::path &url, PDFAssembly &document,
                       int64_t &pageIndex, std::optional<int64_t> angle) {
    context.document = &document;
    context.pageIndex = pageIndex;
    context.pageAdded = 0;
    if (angle)
        context.rotationAngle = *angle >= -270 && *angle <= 270 ? *angle : 0;

    // Each image is decoded, put on its page and released before the next.
    ImageConversionContext imageContext;
    InitImageConversionContext(imageContext);
    ImageResizeOptions resizeOptions;
    double width = 0;
    double height = 0;
    bool first = true;
    // The first image sets up the page options and the target size; later ones only adjust them
    // for their own representation.
    const bool read = ForEachSourceImage(imageContext, url, SIZE_MAX, [&](bool) {
        if (first) {
            first = false;
            PrepareImagePageOptions(context, imageContext, resizeOptions);
            ResizeTarget(imageContext, resizeOptions, width, height);
        } else {
            PrepareNextRepresentation(imageContext, width, height, resizeOptions);
        }
        ConvertCurrentRepresentation(imageContext, resizeOptions, width, height);
        return true;
    });
    DestroyImageConversionContext(imageContext);
    // A file that fails to decode after its first images gives no pages.
    if (!read && context.pageIndex > pageIndex) {
        document.RemovePages(pageIndex, context.pageIndex - pageIndex);
        context.pageIndex = pageIndex;
        context.pageAdded = 0;
    }

    // pageIndex is advanced for the caller; clearing document makes any later encoded image a
    // no-op.
    pageIndex = context.pageIndex;
    context.document = nullptr;
    return context.pageAdded != 0;
}

bool ConvertImagesToSeparatePDFs(ImagesToPDFContext &context, const std::filesystem::path &destination) {
    // The returned value is that of the last source only.
    bool result = false;
    for (const ImageToPDFSource &entry : context.sourceList) {
        ReportToPDFProgress(context.progress, kToPDFProgressEntry);
        PDFAssembly document;
        // Each source starts a fresh document at page 0.
        int64_t pageIndex = 0;
        result = AddImageFileToPDF(context, entry.filePath, document, pageIndex, entry.angle);
        // The PDF is written only when the file gave at least one page, named after the source
        // inside destination.
        if (result)
            result =
                WriteNewPDFNamedAfter(destination, entry.filePath, [&](const std::filesystem::path &part) {
                    return document.Write(part, context.pdfDocumentAttributes);
                });
        // Cancellation is checked after the current source's file is written, so that file stays.
        if (ToPDFConversionCancelled(context.progress))
            return false;
    }
    return result;
}

bool ConvertImagesToSinglePDF(ImagesToPDFContext &context, const std::filesystem::path &destination) {
    PDFAssembly document;
    int64_t pageIndex = 0;
    bool result = false;
    for (const ImageToPDFSource &entry : context.sourceList) {
        ReportToPDFProgress(context.progress, kToPDFProgressEntry);
        // Pages of every source go into one document, with the index carried from file to file.
        result = AddImageFileToPDF(context, entry.filePath, document, pageIndex, entry.angle);
        if (ToPDFConversionCancelled(context.progress))
            return false;
    }
    // Without pages nothing is written, and the last source's result is returned.
    if (document.PageCount() == 0)
        return result;
    // The write is bracketed by progress reports, and its result is the answer.
    ReportToPDFProgress(context.progress, kToPDFProgressWriting);
    result = document.Write(destination, context.pdfDocumentAttributes);
    ReportToPDFProgress(context.progress, kToPDFProgressWritten);
    return result;
}
