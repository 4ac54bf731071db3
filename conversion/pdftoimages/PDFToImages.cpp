#include "pdftoimages/PDFToImages.h"

#include "FVUtil.h"
#include "WorkerThreads.h"
#include "imageio/ImageEncoder.h"
#include "imageio/PageImageBudget.h"
#include "imaging/CenteredCanvasRows.h"
#include "imaging/ImageEmission.h"
#include "imaging/UnitConversion.h"
#include "kit/ImageFormats.h"
#include "kit/KitPDFDocument.h"
#include "kit/MemoryShortage.h"
#include "pdfread/PDFPageSize.h"
#include "pdfread/PageBandRows.h"
#include "pdftoimages/MultiPageTIFF.h"
#include "pdftoimages/PDFPageFiles.h"
#include "pdfwrite/PDFAssembly.h"
#include "pixmap/XPixelPageBox.h"
#include "stream/XSafeOutputFile.h"
#include "stream/XSourceFileGuard.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kUnitPercent = 1;
constexpr int32_t kUnitPixels = 2;
constexpr int32_t kUnitPoints = 6;
constexpr int64_t kBigTIFFBytes = int64_t{3} << 30;

struct PageJob {
    int64_t pageNumber;
    int64_t pageIndex;
    // The output's name without its extension.
    std::string name;
};

// What the page jobs of one conversion share. Jobs only read it, except `failed`, which they only set.
struct PageLoop {
    ImageConversionContext &context;
    bool resizeOutput;
    ImageResizeOptions resizeOptions;
    double scale;
    int64_t pagesInRange;
    fs::path folder;
    std::string extension;
    TIFF *tiff = nullptr;
    // The source's pages for the PDF format, copied rather than drawn.
    std::shared_ptr<PDFSource> pdfPages{};
    std::atomic<bool> failed{false};
    // Pages passed over for having no area.
    std::atomic<int64_t> skipped{0};
    // The pages of a multi-page file: those in range that have an area.
    int64_t filePages = 0;
};

// A page gives an image only when both its sides are above 0.
bool HasArea(const KitSize &size) {
    return size.width > 0 && size.height > 0;
}

bool IsCancelled(const ImageConversionContext &context) {
    return context.observer && context.observer->IsConversionCancelled();
}

int64_t DecimalDigits(int64_t value) {
    int64_t digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// The page's scale with the resize options applied to its size in points.
double ResizedScale(const PageLoop &loop, double w, double h) {
    const ImageResizeOptions &resize = loop.resizeOptions;
    double W = resize.width;
    double H = resize.height;
    if (resize.unit == kUnitPercent) {
        W = resize.width / 100 * w;
        H = resize.height / 100 * h;
    }
    double s;
    if (H == 0 && W > 0)
        s = W / w;
    else if (W == 0 && H > 0)
        s = H / h;
    else {
        s = W / w;
        if (std::nearbyint(s * h) > H)
            s = H / h;
    }
    return resize.unit == kUnitPixels ? s : loop.scale * s;
}

ImageColorModel ModelOf(const ImageConversionContext &context) {
    if (context.imageFormat == kImageFormatTIFFCMYK || context.colorMode == 2)
        return ImageColorModel::CMYK;
    if (context.colorMode == 3)
        return ImageColorModel::Gray;
    return ImageColorModel::RGB;
}

// Copies one page into a PDF file of its own; false when it could not be written.
bool WritePageFile(PageLoop &loop, const PageJob &job) {
    if (IsCancelled(loop.context))
        return false;
    if (loop.context.overwriteExisting)
        return WritePDFPageFile(loop.pdfPages, job.pageNumber - 1,
                                GetReplaceableFileURL(loop.folder, job.name, loop.extension));
    return WriteNewPDFPageFile(loop.pdfPages, job.pageNumber - 1, loop.folder, job.name, loop.extension);
}

// Renders and writes one page; false when the page failed. A page with a side of 0 is passed over after a
// warning; every other page gets an image of at least a pixel a side, scaled down whole when larger than
// the format or the pixel budget takes.
bool RenderPage(PageLoop &loop, const poppler::document &document, const PageJob &job) {
    ImageConversionContext &context = loop.context;
    if (loop.pdfPages)
        return WritePageFile(loop, job);
    const std::unique_ptr<poppler::page> page(document.create_page(static_cast<int>(job.pageNumber - 1)));
    if (!page)
        return false;
    const KitSize size = PDFPageSize(*page);
    const double w = size.width;
    const double h = size.height;
    if (!HasArea(size)) {
        std::printf("warning: page %lld is %g x %g points; a page without an area gives no image\n",
                    static_cast<long long>(job.pageNumber), w, h);
        ++loop.skipped;
        return true;
    }

    // An icon holds the whole page at the largest size of its format, whatever the resolution.
    const int32_t iconSide = loop.tiff ? 0 : ImageFormatIconSide(context.imageFormat);
    double scale = iconSide > 0        ? std::min(iconSide / w, iconSide / h)
                   : loop.resizeOutput ? ResizedScale(loop, w, h)
                                       : loop.scale;
    // Resize options that give no scale leave the resolution's.
    if (!std::isfinite(scale) || !(scale > 0))
        scale = loop.scale;

    ImageColorModel model = ModelOf(context);
    bool expandGray = false;
    const bool multiPage = loop.tiff != nullptr;
    XPageImageBudget budget;
    if (!multiPage) {
        const std::unique_ptr<ImageEncoder> encoder = ImageEncoder::ForType(GetOutputTypeIdentifier(context));
        if (!encoder)
            return false;
        if (iconSide > 0 || !encoder->Accepts(model)) {
            expandGray = model == ImageColorModel::Gray;
            model = ImageColorModel::RGB;
        }
        budget = PageImageBudget(*encoder);
    }
    const XPixelPageBox box = XPixelPageBox::Fit(scale * w, scale * h, budget);
    box.ReportChange(static_cast<int32_t>(job.pageNumber), scale * w, scale * h);
    scale *= box.scale;
    if (IsCancelled(context))
        return false;
    PageBandRows rows(*page, scale * 72, box.width, box.height, model, expandGray,
                      [&context] { return IsCancelled(context); });
    if (!rows.IsReady())
        return false;
    const ImageRaster rendered = rows.Raster();
    if (multiPage)
        return WriteTIFFPageRows(loop.tiff, rendered, context.resolutionX, context.resolutionY, job.pageIndex,
                                 loop.filePages);
    std::optional<CenteredCanvasRows> icon;
    if (iconSide > 0)
        icon.emplace(rendered, iconSide);
    const ImageRaster raster = icon ? icon->Raster() : rendered;
    if (loop.failed.load() || IsCancelled(context))
        return false;
    // The output takes its name only once complete: replacing a file of that name, or a new one.
    if (context.overwriteExisting)
        return EmitImage(context, raster, GetReplaceableFileURL(loop.folder, job.name, loop.extension));
    return EmitNewImageFile(context, raster, loop.folder, job.name, loop.extension);
}

void RasterizePDFPage(PageLoop &loop, const poppler::document &document, const PageJob &job) {
    ImageConversionContext &context = loop.context;
    if (loop.failed.load())
        return;
    if (context.observer) {
        if (context.observer->IsConversionCancelled())
            return;
        if (context.progressSelector)
            context.progressSelector(context.observer,
                                     job.pageNumber + (context.pageRangeGiven ? context.firstPage - 1 : 0));
    }
    bool written = false;
    try {
        written = RenderPage(loop, document, job);
    } catch (const std::bad_alloc &) {
        NoteMemoryShortage();
        written = false;
    }
    if (!written)
        loop.failed.store(true);
}

// Runs the jobs on up to `workers` threads, as many as the system starts, each with its own parse of the
// document.
void RunOnWorkers(PageLoop &loop, const std::vector<PageJob> &jobs, unsigned workers) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        const std::unique_ptr<poppler::document> document = loop.context.pdfDocument->Copy();
        for (size_t i = next++; i < jobs.size(); i = next++) {
            if (!document)
                loop.failed.store(true);
            else
                RasterizePDFPage(loop, *document, jobs[i]);
        }
    };
    std::vector<std::thread> threads;
    // Without a thread the system would start, the calling thread does the work.
    if (StartWorkerThreads(threads, workers, work) == 0)
        work();
    for (std::thread &thread : threads)
        thread.join();
}

// The pages from `first` to `last` (indexes) that have an area, so give an image.
int64_t PagesWithArea(const poppler::document &document, int64_t first, int64_t last) {
    int64_t pages = 0;
    for (int64_t p = first; p <= last; ++p) {
        // A page that cannot be read fails the conversion: it counts as one.
        const std::unique_ptr<poppler::page> page(document.create_page(static_cast<int>(p - 1)));
        pages += !page || HasArea(PDFPageSize(*page)) ? 1 : 0;
    }
    return pages;
}

// Opens the multi-page file: to replace a file of its name, or as a new file; false when it cannot be made.
bool OpenOutput(XSafeOutputFile &output, const PageLoop &loop, const std::string &name) {
    return loop.context.overwriteExisting
               ? output.TryOpen(GetReplaceableFileURL(loop.folder, name, loop.extension))
               : output.TryOpenNew(loop.folder, name, loop.extension);
}

} // namespace

bool OpenSourcePDF(ImageConversionContext &context, const fs::path &url) {
    context.sourceURL = url;
    context.pdfDocument = KitPDFDocument::Open(url);
    return context.pdfDocument != nullptr;
}

bool IsSourcePDFEncrypted(const ImageConversionContext &context) {
    return context.pdfDocument && context.pdfDocument->IsEncrypted();
}

bool UnlockSourcePDF(ImageConversionContext &context) {
    if (!context.pdfDocument || !context.password)
        return false;
    return context.pdfDocument->Unlock(*context.password);
}

bool IsSourcePDFLockedWithPassword(ImageConversionContext &context) {
    return IsSourcePDFEncrypted(context) && context.pdfDocument->IsLocked() && !UnlockSourcePDF(context);
}

bool RasterizePDFPages(ImageConversionContext &context, bool resizeOutput,
                       const ImageResizeOptions &resizeOptions) {
    if (!context.pdfDocument || context.pdfDocument->IsLocked())
        return false;
    ImageResizeOptions resize = resizeOptions;
    if (resizeOutput && resize.unit != kUnitPercent && resize.unit != kUnitPixels &&
        resize.unit != kUnitPoints) {
        resize.width = UnitToPoints(resize.unit, resize.width);
        resize.height = UnitToPoints(resize.unit, resize.height);
    }
    const int64_t count = context.pdfDocument->PageCount();
    int64_t first = 0, last = 0;
    ResolvePageRange(context, count, first, last);

    if (context.resolutionX != 0 && context.resolutionY == 0)
        context.resolutionY = context.resolutionX;
    if (context.resolutionX == 0)
        context.resolutionX = context.resolutionY;
    if (context.resolutionX == 0)
        context.resolutionX = context.resolutionY = 72;
    PageLoop loop{
        context,          resizeOutput,      resize, std::max(context.resolutionX, context.resolutionY) / 72,
        last - first + 1, context.outputURL, {}};

    bool success = false;
    const std::string baseName =
        !context.baseName.empty() ? context.baseName : GetBaseNameStringFromURL(context.sourceURL, &success);
    if (first == last && context.imageFormat == kImageFormatMultiPageTIFF)
        context.imageFormat = kImageFormatTIFF;
    const bool multiPage = context.imageFormat == kImageFormatMultiPageTIFF;
    loop.extension = GetImageFileExtension(context.imageFormat);

    unsigned workers = 1;
    if (context.imageFormat == kImageFormatPDF) {
        PDFSource::Status status = PDFSource::Status::Unreadable;
        loop.pdfPages =
            PDFSource::OpenFile(context.sourceURL, context.password.value_or(std::string()), status);
        if (!loop.pdfPages) {
            context.succeeded = 0;
            return false;
        }
    } else if (context.useMultipleThreads) {
        workers = std::max(std::thread::hardware_concurrency(), 2u) - 1;
    }

    std::vector<PageJob> jobs;
    XSafeOutputFile tiffFile;
    int64_t written = 0;
    for (int64_t p = first, i = 0; p <= last; ++p, ++i) {
        if (IsCancelled(context))
            break;
        const int64_t number = context.pageRangeGiven ? p + context.firstPage - 1 : p;
        std::string name = baseName;
        if (count > 1 && !multiPage) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "-%0*lld", static_cast<int>(DecimalDigits(count)),
                          static_cast<long long>(number));
            name += suffix;
        }
        PageJob job{p, i, name};
        if (multiPage) {
            // Numbered among the pages the file holds.
            job.pageIndex = written - loop.skipped.load();
            if (i == 0) {
                loop.filePages = PagesWithArea(context.pdfDocument->Document(), first, last);
                const int64_t pageBytes = static_cast<int64_t>(loop.scale * loop.scale * 612 * 792 * 4);
                if (OpenOutput(tiffFile, loop, name))
                    loop.tiff = OpenMultiPageTIFF(tiffFile.WritePath(),
                                                  pageBytes > kBigTIFFBytes /
                                                                  std::max<int64_t>(loop.pagesInRange, 1));
                if (!loop.tiff) {
                    loop.failed.store(true);
                    break;
                }
            }
            RasterizePDFPage(loop, context.pdfDocument->Document(), job);
            if (loop.failed.load())
                break;
            ++written;
            continue;
        }
        jobs.push_back(std::move(job));
    }

    if (multiPage) {
        if (loop.tiff)
            TIFFClose(loop.tiff);
        // A file of no page is no image file: nothing is named then.
        if (written != loop.pagesInRange || (written > loop.skipped.load() && !tiffFile.Commit()))
            loop.failed.store(true);
    } else if (workers > 1 && jobs.size() > 1) {
        RunOnWorkers(loop, jobs, std::min<unsigned>(workers, static_cast<unsigned>(jobs.size())));
    } else {
        for (const PageJob &job : jobs)
            RasterizePDFPage(loop, context.pdfDocument->Document(), job);
    }
    if (loop.failed.load())
        context.succeeded = 0;
    return context.succeeded != 0;
}

bool ConvertPDFToImages(ImageConversion *conversion) {
    if (!conversion || conversion->sourceURL.empty() || conversion->destinationURL.empty())
        return false;
    const XSourceFileGuard source(conversion->sourceURL);
    ImageConversionContext context;
    InitImageConversionContext(context);
    SetPassword(context, conversion->options.password);
    bool result = false;
    if (OpenSourcePDF(context, conversion->sourceURL) &&
        (!IsSourcePDFEncrypted(context) || UnlockSourcePDF(context))) {
        SetOutputNaming(context, conversion->baseName, conversion->pageRangeGiven,
                        conversion->overwriteExisting);
        SetPageRange(context, conversion->options.firstPage, conversion->options.lastPage,
                     conversion->options.pageRangeType);
        SetProgressObserver(context, conversion->progressCallback);
        SetOutputOptions(context, conversion->options.imageFormat, conversion->destinationURL,
                         conversion->options.quality);
        SetOutputResolution(context, static_cast<double>(conversion->options.resolution),
                            static_cast<double>(conversion->options.resolution));
        SetColorMode(context, conversion->options.colorMode);
        SetUseMultipleThreads(context, conversion->useMultipleThreads);
        result = RasterizePDFPages(context, conversion->resizeOutput, conversion->resizeOptions);
    }
    DestroyImageConversionContext(context);
    return result;
}
