/*
 * Produces a new PDF in memory by drawing every page of a document again with poppler onto a cairo
 * PDF surface. CreateRedrawnPDFData first lets WithVisibleCropBoxes rewrite the bytes through qpdf
 * when some page's crop box has no area. It then opens the original or rewritten bytes in poppler,
 * sizes one shared surface to each page in turn, renders the page as for printing and collects the
 * output stream through AppendBytes. A failed page, an empty document or a cairo error gives no
 * result.
 */
#include "pdfwrite/RedrawnPDF.h"

#include "kit/KitPDFDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string>

namespace {

// The page drawn as for printing, with the annotations printed by default; poppler 25.02 renamed the call.
void RenderPageForPrinting(PopplerPage *page, cairo_t *cairo) {
#if POPPLER_CHECK_VERSION(25, 2, 0)
    poppler_page_render_full(page, cairo, TRUE, POPPLER_RENDER_ANNOTS_PRINT_DOCUMENT);
#else
    poppler_page_render_for_printing_with_options(page, cairo, POPPLER_PRINT_DOCUMENT);
#endif
}

template <typename T> struct GObjectRelease {
    void operator()(T *object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectRelease<T>>;

struct SurfaceRelease {
    void operator()(cairo_surface_t *surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t *cairo) const { cairo_destroy(cairo); }
};

// cairo's write callback: `closure` is the output vector and each chunk is appended to it; it
// never reports an error.
extern "C" cairo_status_t AppendBytes(void *closure, const unsigned char *data, unsigned int length) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The document rewritten without encryption, each page whose crop box has no area given its media box as
// crop box; nothing when no page needs that or qpdf cannot read the document.
std::optional<std::string> WithVisibleCropBoxes(const KitPDFDocument &document) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        const std::vector<uint8_t> &bytes = document.Bytes();
        pdf.processMemoryFile("document", reinterpret_cast<const char *>(bytes.data()), bytes.size(),
                              document.Password().c_str());
        bool changed = false;
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            const QPDFObjectHandle::Rectangle crop = page.getCropBox().getArrayAsRectangle();
            // Pages whose crop box has area are left alone; [0 0 0 792] has zero width and gets
            // the media box.
            if (crop.llx != crop.urx && crop.lly != crop.ury)
                continue;
            // A shallow copy, so the new crop box is its own array rather than the media box
            // object itself.
            page.getObjectHandle().replaceKey("/CropBox", page.getMediaBox().shallowCopy());
            changed = true;
        }
        if (!changed)
            return std::nullopt;
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        // The rewrite is decrypted, which is why poppler gets no password for it.
        writer.setPreserveEncryption(false);
        writer.write();
        const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char *>(written->getBuffer()), written->getSize());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::vector<uint8_t>> CreateRedrawnPDFData(const KitPDFDocument &document) {
    if (document.IsLocked())
        return std::nullopt;
    const std::optional<std::string> rewritten = WithVisibleCropBoxes(document);
    // The rewrite is copied into the GBytes. The original bytes are wrapped without a copy,
    // because the document outlives the poppler document, which is released before return.
    GBytes *source = rewritten ? g_bytes_new(rewritten->data(), rewritten->size())
                               : g_bytes_new_static(document.Bytes().data(), document.Bytes().size());
    GError *error = nullptr;
    GObjectPtr<PopplerDocument> pdf(
        poppler_document_new_from_bytes(source, rewritten ? nullptr : document.Password().c_str(), &error));
    // poppler keeps its own reference to the bytes, so this one is dropped at once.
    g_bytes_unref(source);
    if (error)
        g_error_free(error);
    // Only a null document counts as failure; the error itself is not kept.
    if (!pdf)
        return std::nullopt;
    const int pages = poppler_document_get_n_pages(pdf.get());
    std::vector<uint8_t> data;
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
    std::unique_ptr<cairo_t, ContextRelease> cairo;
    for (int i = 0; i < pages; ++i) {
        GObjectPtr<PopplerPage> page(poppler_document_get_page(pdf.get(), i));
        if (!page)
            return std::nullopt;
        // The crop box's size, width and height swapped for a page turned by 90 or 270 degrees.
        double width = 0, height = 0;
        poppler_page_get_size(page.get(), &width, &height);
        if (!(width > 0 && height > 0))
            return std::nullopt;
        // One surface holds every page: it is created with the first page's size, and each later
        // page sets its size before anything is drawn on it.
        if (!surface) {
            surface.reset(cairo_pdf_surface_create_for_stream(AppendBytes, &data, width, height));
            cairo.reset(cairo_create(surface.get()));
        } else {
            cairo_pdf_surface_set_size(surface.get(), width, height);
        }
        // The clip keeps drawing within the page, and the save and restore drop it before the next
        // page.
        cairo_save(cairo.get());
        cairo_rectangle(cairo.get(), 0, 0, width, height);
        cairo_clip(cairo.get());
        RenderPageForPrinting(page.get(), cairo.get());
        cairo_restore(cairo.get());
        cairo_show_page(cairo.get());
    }
    if (!surface)
        return std::nullopt;
    // The context's status is read before it is destroyed; finishing the surface flushes the
    // remaining output into `data`, so the data is complete only after that.
    const bool drawn = cairo_status(cairo.get()) == CAIRO_STATUS_SUCCESS;
    cairo.reset();
    cairo_surface_finish(surface.get());
    if (!drawn || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS || data.empty())
        return std::nullopt;
    return data;
}
