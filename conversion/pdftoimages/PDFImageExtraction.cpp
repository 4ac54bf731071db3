/*
 * Pulls the images out of a PDF's pages through qpdf and writes each one to a file of its own.
 * ExtractImagesFromPDF opens the source, configures the context and runs the page loop. For each
 * page in range, the loop walks the page's XObject resources, descending through forms, and then
 * scans the page content for inline images; both paths end in SaveExtractedImage. The context
 * carries per-page state (the name prefix and counter, the set of walked listings, the page's
 * color spaces), which the loop resets around each page, and its counts of images made and written
 * decide the result.
 */
#include "pdftoimages/PDFImageExtraction.h"

#include "FVUtil.h"
#include "XException.h"
#include "imageio/ImageEncoder.h"
#include "imaging/ImageEmission.h"
#include "kit/ImageFormats.h"
#include "kit/MemoryShortage.h"
#include "pdfread/PDFContentScanner.h"
#include "pdfread/PDFImageBuilder.h"
#include "pdfread/PDFStreamData.h"
#include "pdftoimages/PDFToImages.h"
#include "stream/XSourceFileGuard.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The word for page in image names.
constexpr const char *kPageWord = "Page";

// Without an observer, a run is never cancelled.
bool IsCancelled(const ImageConversionContext &context) {
    return context.observer && context.observer->IsConversionCancelled();
}

// Opens the source through qpdf with the context's password. False when it cannot be read, or when it is
// encrypted and no password was given or the password does not unlock it.
bool OpenSourceObjects(PDFImageExtractionContext &context, const fs::path &url) {
    context.sourceURL = url;
    auto objects = std::make_shared<QPDF>();
    objects->setSuppressWarnings(true);
    try {
        // A missing password is passed as null; an encrypted file that qpdf still opens without
        // one is refused by the check below.
        objects->processFile(url.c_str(), context.password ? context.password->c_str() : nullptr);
        if (objects->isEncrypted() && !context.password)
            return false;
        // Reading every page here makes a broken page tree fail the open rather than the later
        // page loop.
        QPDFPageDocumentHelper(*objects).getAllPages();
    } catch (const std::exception &) {
        return false;
    }
    // The document reaches the context only on success, so a failed open leaves objects unset.
    context.objects = std::move(objects);
    return true;
}

// The pixels as the output format takes them: RGB with straight alpha when the image has an opacity,
// otherwise a model the format's encoder accepts.
ImageRaster RasterFor(const PDFImageExtractionContext &context, PDFExtractedImage &image,
                      std::vector<uint8_t> &rgba) {
    ImageRaster raster;
    raster.width = image.width;
    raster.height = image.height;
    // With an opacity, the samples go to RGB and are interleaved with alpha into the caller's
    // buffer, which the returned raster points into, so `rgba` must outlive it; e.g. a 3 x 2 image
    // gives 6 pixels, 24 bytes and 12 bytes per row.
    if (!image.alpha.empty()) {
        ConvertExtractedImageToRGB(image);
        const size_t pixels = image.alpha.size();
        rgba.resize(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            rgba[4 * i] = image.samples[3 * i];
            rgba[4 * i + 1] = image.samples[3 * i + 1];
            rgba[4 * i + 2] = image.samples[3 * i + 2];
            rgba[4 * i + 3] = image.alpha[i];
        }
        raster.samples = rgba.data();
        raster.bytesPerRow = int64_t{image.width} * 4;
        raster.alpha = ImageAlpha::Last;
        raster.model = ImageColorModel::RGB;
        return raster;
    }
    // Without an opacity, the image keeps its model unless the format has no encoder or its
    // encoder refuses that model; the raster then points into image.samples.
    const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(GetOutputTypeIdentifier(context));
    if (!encoder || !encoder->Accepts(image.model))
        ConvertExtractedImageToRGB(image);
    raster.model = image.model;
    raster.samples = image.samples.data();
    raster.bytesPerRow = int64_t{image.width} * raster.ColorChannels();
    return raster;
}

void HandleInlineImage(PDFImageExtractionContext &context, PDFContentScanner &scanner) {
    PDFInlineImage inlineImage;
    if (!scanner.PopInlineImage(inlineImage))
        return;
    // Inline image dictionaries use abbreviated keys and filter names, expanded here to their full
    // names so the rebuilt stream reads like an image XObject; keys without an entry are copied
    // unchanged.
    static const std::pair<const char *, const char *> kKeys[] = {
        {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"}, {"/D", "/Decode"},
        {"/DP", "/DecodeParms"},       {"/F", "/Filter"},      {"/H", "/Height"},
        {"/IM", "/ImageMask"},         {"/I", "/Interpolate"}, {"/W", "/Width"}};
    static const std::pair<const char *, const char *> kFilters[] = {
        {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"},  {"/LZW", "/LZWDecode"},
        {"/Fl", "/FlateDecode"},     {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"},
        {"/DCT", "/DCTDecode"}};
    QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
    for (const std::string &key : inlineImage.dictionary.getKeys()) {
        std::string name = key;
        for (const auto &[abbreviation, full] : kKeys)
            if (key == abbreviation)
                name = full;
        dictionary.replaceKey(name, inlineImage.dictionary.getKey(key));
    }
    QPDFObjectHandle filters = dictionary.getKey("/Filter");
    // A single filter is wrapped in a list so both shapes share one loop; a missing /Filter yields
    // a list holding a null, which no name matches.
    std::vector<QPDFObjectHandle> list =
        filters.isArray() ? filters.getArrayAsVector() : std::vector<QPDFObjectHandle>{filters};
    for (QPDFObjectHandle &filter : list)
        for (const auto &[abbreviation, full] : kFilters)
            if (filter.isName() && filter.getName() == abbreviation)
                filter = QPDFObjectHandle::newName(full);
    // Only an array or a name is written back; any other /Filter value stays as copied.
    if (filters.isArray())
        dictionary.replaceKey("/Filter", QPDFObjectHandle::newArray(list));
    else if (filters.isName())
        dictionary.replaceKey("/Filter", list.front());
    // The rebuilt stream joins the XObject path and takes the next name in this page's sequence.
    QPDFObjectHandle stream = MakePDFStream(*context.objects, inlineImage.data, dictionary);
    SaveExtractedImage(context, stream.getDict(), stream);
}

// The place where a resource dictionary lists its XObjects: the XObject dictionary, else the resource
// dictionary holding it, else their owner, whichever is the first indirect object.
QPDFObjGen XObjectListing(QPDFObjectHandle owner, QPDFObjectHandle resources, QPDFObjectHandle xobjects) {
    // The identity recorded in walkedListings: e.g. a page with direct resources and a direct
    // XObject dictionary is keyed by the page itself, while two forms sharing one indirect XObject
    // dictionary share its key and are walked once.
    if (xobjects.isIndirect())
        return xobjects.getObjGen();
    if (resources.isIndirect())
        return resources.getObjGen();
    return owner.getObjGen();
}

} // namespace

void ScanXObjectDictionary(PDFImageExtractionContext &context, QPDFObjectHandle owner,
                           QPDFObjectHandle resources, int depth) {
    if (!resources.isDictionary())
        return;
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary() ||
        !context.walkedListings.insert(XObjectListing(owner, resources, xobjects)).second)
        return;
    // At depth 0, an error from one entry is swallowed and the next entry is tried; deeper, it is
    // rethrown, so the whole chain of forms is abandoned up to the page's entry.
    for (const std::string &key : xobjects.getKeys()) {
        try {
            ScanXObject(context, xobjects.getKey(key), depth);
        } catch (const XException &) {
            // A form that cannot be walked leaves out only what it lists.
            if (depth > 0)
                throw;
        }
    }
}

bool OpenPDFImageExtractionSource(PDFImageExtractionContext &context, const fs::path &url) {
    return OpenSourcePDF(context, url);
}

void SaveExtractedImage(PDFImageExtractionContext &context, QPDFObjectHandle dictionary,
                        QPDFObjectHandle stream) {
    PDFExtractedImage image;
    // A rebuild failure of any kind drops just this image, and a memory shortage is also noted;
    // none of these counts as made, so the name counter stays put.
    try {
        if (!CreateImageFromXObject(context, dictionary, stream, true, image))
            return;
    } catch (const XException &) {
        return;
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        return;
    } catch (const std::exception &) {
        return;
    }
    // Counts rebuilt images even when writing fails later; ExtractImagesFromPDF compares it with
    // imagesWritten.
    ++context.imagesMade;
    // Written under its final name only once complete, replacing a file of that name.
    const fs::path url = GetReplaceableFileURL(context.destinationFolder,
                                               context.imageNamePrefix + std::to_string(context.imageCounter),
                                               GetImageFileExtension(context.imageFormat));
    context.outputURL = url;
    // Must outlive `raster`, whose samples may point into it.
    std::vector<uint8_t> rgba;
    bool written = false;
    try {
        const ImageRaster raster = RasterFor(context, image, rgba);
        // PDF, and any format whose writing failed, after a round trip through TIFF.
        if (context.imageFormat != kImageFormatPDF)
            written = EmitImage(context, raster, url);
        if (!written)
            written = EmitImageThroughTIFF(context, raster, url, [&image, &rgba] {
                image = PDFExtractedImage();
                rgba = std::vector<uint8_t>();
            });
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        written = false;
    }
    if (written)
        ++context.imagesWritten;
    // Advanced for every made image, written or not, so names on a page stay in sequence: if _2
    // fails, the next image is still _3.
    ++context.imageCounter;
}

void ScanFormXObject(PDFImageExtractionContext &context, QPDFObjectHandle form, int depth) {
    // Page-level forms arrive with depth 0 and each level adds one, so 33 nested forms are walked
    // and the 34th throws.
    if (depth > kPDFFormMaxNesting)
        XThrow(kPDFFormNestingTooDeep);
    ScanXObjectDictionary(context, form, form.getDict().getKey("/Resources"), depth + 1);
}

void ScanXObject(PDFImageExtractionContext &context, QPDFObjectHandle object, int depth) {
    if (!object.isStream())
        return;
    QPDFObjectHandle dictionary = object.getDict();
    QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
    if (!subtype.isName())
        return;
    if (subtype.getName() == "/Image")
        SaveExtractedImage(context, dictionary, object);
    else if (subtype.getName() == "/Form")
        ScanFormXObject(context, object, depth);
}

void ScanPageXObjects(PDFImageExtractionContext &context, QPDFObjectHandle page) {
    QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", false);
    if (!resources.isDictionary())
        return;
    // Set before the walk and kept through the content scan that follows;
    // ExtractImagesFromPDFPages clears it after each page.
    context.pageColorSpaces = resources.getKey("/ColorSpace");
    ScanXObjectDictionary(context, page, resources, 0);
}

bool ExtractImagesFromPDFPages(PDFImageExtractionContext &context) {
    bool named = false;
    const std::string baseName =
        !context.baseName.empty() ? context.baseName : GetBaseNameStringFromURL(context.sourceURL, &named);
    std::vector<QPDFPageObjectHelper> pages;
    try {
        // A page tree that cannot be read yields no images and still counts as success.
        pages = QPDFPageDocumentHelper(*context.objects).getAllPages();
    } catch (const std::exception &) {
        return true;
    }
    const auto count = static_cast<int64_t>(pages.size());
    if (count == 0)
        return true;
    int64_t first = 0, last = 0;
    ResolvePageRange(context, count, first, last);
    for (int64_t number = first; number <= last; ++number) {
        if (IsCancelled(context))
            break;
        if (context.observer && context.progressSelector)
            context.progressSelector(context.observer, number);
        // E.g. base "Report" on page 4 names its images Report_Page4_1, Report_Page4_2 and so on.
        context.imageNamePrefix = baseName + "_" + kPageWord + std::to_string(number) + "_";
        context.imageCounter = 1;
        // Numbers are 1-based; one outside 1..count still gets progress and a prefix, but is
        // skipped.
        if (number < 1 || number > count)
            continue;
        QPDFObjectHandle page = pages[static_cast<size_t>(number - 1)].getObjectHandle();
        // Cleared per page, so an image listed on two pages is saved on each.
        context.walkedListings.clear();
        // Any failure while walking or scanning ends only this page; the color spaces are reset
        // after it either way.
        try {
            ScanPageXObjects(context, page);
            PDFContentScanner scanner(
                {{"EI", [&context](PDFContentScanner &s) { HandleInlineImage(context, s); }}});
            scanner.Scan(*context.objects, page.getKey("/Contents"));
        } catch (const XException &) {
        } catch (const std::exception &) {
        }
        context.pageColorSpaces = QPDFObjectHandle();
    }
    return true;
}

bool ExtractImagesFromPDF(ImageConversion *conversion) {
    if (!conversion || conversion->sourceURL.empty() || conversion->destinationURL.empty())
        return false;
    const XSourceFileGuard source(conversion->sourceURL);
    PDFImageExtractionContext context;
    InitPDFImageExtractionContext(context);
    SetPassword(context, conversion->options.password);
    bool result = false;
    if (OpenSourceObjects(context, conversion->sourceURL)) {
        SetOutputNaming(context, conversion->baseName, conversion->pageRangeGiven,
                        conversion->overwriteExisting);
        SetProgressObserver(context, conversion->progressCallback);
        SetOutputOptions(context, conversion->options.imageFormat, conversion->destinationURL,
                         conversion->options.quality);
        context.destinationFolder = conversion->destinationURL;
        SetPageRange(context, conversion->options.firstPage, conversion->options.lastPage,
                     conversion->options.pageRangeType);
        // E.g. 5 images made and 0 written gives false, while 0 made gives true.
        result = ExtractImagesFromPDFPages(context) && (context.imagesMade == 0 || context.imagesWritten > 0);
    }
    // Runs on both paths, including a failed open.
    DestroyImageConversionContext(context);
    return result;
}
