// A cairo PDF surface writing into a file, with the navigation and information the devices add to the
// PDF: link annotations, named destinations, the outline and the document information dictionary.
//
// Use: Create; for each page BeginPage, draw on Surface() through any cairo context, add the page's
// links and destinations, EndPage; then SetOutline and SetDocumentInfo; Finish (or destroy the object).
//
// Links and destinations may be added at any time while a page is drawn, also while the drawing
// context is inside a group (cairo_push_group): nothing is sent to cairo then. The links of a page are kept
// when it ends and written by Finish as link annotations of their page in the update, with their
// rectangles flipped against their own page's height (cairo 1.18 flips the rectangles of its link tags
// against the last page's). Named destinations, the name tree, the outline items that lead to a name, the
// information dictionary and the outline count are written by Finish as an incremental update appended to
// the file cairo finished. The update reads cairo's objects as PDF tokens, so no text in a string (a title,
// a name) is taken for syntax; a file cairo wrote whole that still cannot be read for the update is kept
// without it, and a warning on standard output says so.
//
// cairo's bytes reach the file through an XCairoPDFFile, which compresses the streams cairo leaves
// uncompressed where it follows cairo's output (XCairoPDFFile.h).
//
// The update also lists each name of every resource dictionary once: cairo 1.16 repeats the name of an
// image for every time a page, a group or a pattern draws it.
//
// Page sizes are fitted into what a PDF page can be (XPDFPageBox.h): a page too large is written smaller
// with its content scaled down by the surface's device scale, so callers keep drawing, linking and naming
// places in the page's own units; a page too small, or of no size, is widened. Every page is written.
//
// The surface's cairo calls, and those of the drawing device on it, go through one command queue
// (XCairoCommandQueue.h): a page is written while the next is read. Surface() waits for the queue, as every
// method here that calls cairo itself does.
//
// BeginPage starts every page with a fill whose extents span the page and whose ink lies outside it.
// Before writing a page cairo unites the extents of all its operations into one region; with scattered
// small shapes that region grows to thousands of rectangles and every union costs its length, while a
// first operation that spans the page keeps it one rectangle.
#pragma once

#include "pdf/XCairoCommandQueue.h"
#include "pdf/XCairoPDFFile.h"
#include "pdf/XPDFDestination.h"
#include "pdf/XPDFIncrementalUpdate.h"
#include "pdf/XPDFOutlineItem.h"
#include "pdf/XPDFPageBox.h"

#include <atomic>
#include <cairo.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class XPDFInfoKind : int32_t {
    kTitle = 0,
    kAuthor = 1,
    kSubject = 2,
    kKeywords = 3,
    kCreator = 4,
    kProducer = 5,
    kCreationDate = 6,
    kModDate = 7,
};

enum class XPDFLinkKind : int32_t {
    kURI = 0,
    kNamed = 1,
};

class XCairoPDFSurface {
public:
    // PDF readers refuse to draw a page with more annotations than this; the links of a page past it are
    // left out.
    static constexpr size_t kMaxPageLinks = 10000;

    // Creates (or empties) the file at `path` and a PDF surface whose first page is `width` by `height`
    // units, fitted; null when the file cannot be created (errno says why, ENOMEM for want of memory).
    // `throughWriter` as for XCairoPDFFile::Create.
    static std::unique_ptr<XCairoPDFSurface> Create(const char *path, double width, double height,
                                                    bool throughWriter = true);
    // Finishes the file when Finish was not called.
    ~XCairoPDFSurface();
    XCairoPDFSurface(const XCairoPDFSurface &) = delete;
    XCairoPDFSurface &operator=(const XCairoPDFSurface &) = delete;

    // The cairo surface to draw on, once the queued calls are made; this object keeps its own reference.
    cairo_surface_t *Surface() const;
    // The queue of the cairo calls made on this surface.
    XCairoCommandQueue &Commands() const { return *m_Commands; }
    // The device scale of the current page (XPDFPageBox::scale); the device offset is 0.
    double DeviceScale() const { return m_Box.scale; }
    // Number of pages ended so far.
    int32_t PageCount() const { return static_cast<int32_t>(m_PageBoxes.size()); }

    // Starts the next page with the given size, fitted; a page whose size had to change is reported on
    // standard output.
    void BeginPage(double width, double height);
    // Emits the page. A page with more than kMaxPageLinks links keeps the first of them, and a warning on
    // standard output says how many were left out.
    void EndPage();

    // A link over the rectangle (top-left corner x, y) of the current page to a URI or to a named
    // destination; an empty target adds nothing, nor does a rectangle that is not finite.
    void AddLink(XPDFLinkKind kind, std::string_view target, double x, double y, double width, double height);

    // Names the point (x, y) of page `pageIndex` (0-based). A page index outside the document's pages
    // leads to the first page. An empty name adds nothing and gives null; a name that is taken keeps
    // its first destination, which is returned.
    const XPDFDestination *AddNamedDestination(std::string_view name, int32_t pageIndex, double x, double y);
    // Same as AddNamedDestination: every destination's page is looked up when the file is finished.
    const XPDFDestination *AddResolvedNamedDestination(std::string_view name, int32_t pageIndex, double x,
                                                       double y);
    const XPDFDestination *FindNamedDestination(std::string_view name) const;
    // A place on a page for an outline item; written without a target when the page does not exist.
    static XPDFDestination CreateExplicitDestination(int32_t pageIndex, double x, double y);

    // The outline: a root item without title whose first child is the first top-level item. Items
    // with children start closed. Titles are written as cairo accepts them (XCairoAcceptedText.h).
    static std::unique_ptr<XPDFOutlineItem> CreateOutlineRoot();
    static std::unique_ptr<XPDFOutlineItem> CreateOutlineItem(std::string_view title,
                                                              std::optional<XPDFDestination> destination);
    void SetOutline(std::unique_ptr<XPDFOutlineItem> root);

    // An entry of the information dictionary; setting a kind again replaces its text. Kinds kTitle to
    // kProducer are written as UTF-16 text as cairo accepts it (XCairoAcceptedText.h), the dates as given
    // (see FormatPDFUTCDate). Without any entry the dictionary names this library as producer and creator.
    void SetDocumentInfo(XPDFInfoKind kind, std::string_view text);

    // Writes the outline, completes the PDF and appends the update; true when the whole file was
    // written, with or without the update (see the top of this file). Later calls return the first result.
    bool Finish();
    // After Finish failed: true when memory could not be had for it, or for a page before.
    bool MemoryExhausted() const { return m_MemoryExhausted || WriteError() == ENOMEM; }

    // Once `flag` (which must outlive this object) is non-zero the file is given up wherever its writing
    // is, pages or Finish: cairo's further bytes are dropped, Finish stops and fails, and Cancelled is true.
    void SetCancelFlag(const std::atomic<int32_t> *flag);
    // Gives the file up now, as a set cancel flag does: nothing more is written, Finish fails.
    void Abandon();
    // True when the file was given up.
    bool Cancelled() const { return m_File->Abandoned(); }
    // After Finish failed: true when the PDF writer could not follow cairo's bytes, and what it expected
    // where (XCairoPDFFile.h).
    bool WriterFailed() const { return m_File->WriterFailed(); }
    const std::string &WriterFailure() const { return m_File->WriterFailure(); }
    // True once a page ended with the surface in error (a write that failed, among others): nothing drawn
    // after it reaches the file, and Finish will fail. Asked without waiting for the queue, so it may come
    // a few pages late.
    bool OutputFailed() const { return m_OutputFailed.load(std::memory_order_relaxed); }
    // Why the file could not be written: the system's error number; 0 when it could, or when the failure
    // had no such cause.
    int WriteError() const { return m_WriteError != 0 ? m_WriteError : m_File->WriteError(); }

private:
    struct InfoEntry {
        XPDFInfoKind kind;
        std::string text;
    };

    XCairoPDFSurface() = default;
    // Fits the page into its box; the cairo calls that size the page and scale what is drawn on it go to
    // the queue.
    void SetPageSize(double width, double height);
    // Queues the fill of the specks outside the page's corners (see the top of this file).
    void SpanPage();
    struct Link {
        XPDFLinkKind kind;
        std::string target;
        double x, y, width, height;
    };
    // The annotation of a link on a page of the given height.
    static std::string LinkAnnotation(const Link &link, double pageHeight);
    bool WriteLinks(XPDFIncrementalUpdate &update, const std::vector<int32_t> &pageObjects) const;
    void AddOutlineToSurface();
    // Appends the update; true also when cairo's file, whole, could not be read for it, which is then left as
    // cairo wrote it with a warning on standard output.
    bool AppendUpdate();
    // Reads cairo's file and fills the update; null when done, else what could not be read.
    const char *PrepareUpdate(XPDFIncrementalUpdate &update);
    // Gives the outline items that lead to a named destination their target.
    bool AddOutlineNames(XPDFIncrementalUpdate &update, std::string_view outlines) const;
    std::optional<int32_t> WriteNameTree(XPDFIncrementalUpdate &update,
                                         const std::vector<int32_t> &pageObjects);
    // The page objects listed by the page tree's root.
    static std::optional<std::vector<int32_t>> PageObjects(XPDFIncrementalUpdate &update,
                                                           int32_t pagesObject);
    // cairo 1.16 lists an image once per use in the resources of a page, a group or a pattern; each name
    // is kept once, in every resource dictionary of the file.
    // False when the file was given up meanwhile.
    bool RemoveRepeatedResourceNames(XPDFIncrementalUpdate &update);
    // Where cairo's bytes passed through as it wrote them: the streams it left without a filter (tiling
    // patterns) are compressed in the update.
    bool CompressUnfilteredStreams(XPDFIncrementalUpdate &update);
    // True when the cancel flag is set; the file is then given up.
    bool CheckCancelled();
    std::string InfoDictionary() const;
    // Finish without closing the file; throws std::bad_alloc for want of memory.
    void CompleteFile();

    std::unique_ptr<XCairoPDFFile> m_File;
    // Synced before the cairo objects go; its thread stops before the file is closed.
    std::unique_ptr<XCairoCommandQueue> m_Commands = std::make_unique<XCairoCommandQueue>();
    cairo_surface_t *m_Surface = nullptr;
    cairo_t *m_TagContext = nullptr;
    // The current page's size in its own units, and its box.
    double m_Width = 0;
    double m_Height = 0;
    XPDFPageBox m_Box;
    bool m_PageOpen = false;
    // The box of every page ended.
    std::vector<XPDFPageBox> m_PageBoxes;
    // The links of the current page, and those of every page ended.
    std::vector<Link> m_PageLinks;
    std::vector<std::vector<Link>> m_Links;
    std::map<std::string, std::unique_ptr<XPDFDestination>, std::less<>> m_NamedDestinations;
    std::unique_ptr<XPDFOutlineItem> m_Outline;
    int32_t m_TopLevelItems = 0;
    // The name each outline item leads to, in the order the items were given to cairo.
    std::vector<std::optional<std::string>> m_OutlineNames;
    std::vector<InfoEntry> m_Info;
    // Set on the queue's thread, read on the caller's.
    std::atomic<bool> m_OutputFailed{false};
    int m_WriteError = 0;
    bool m_Finished = false;
    bool m_Result = false;
    bool m_MemoryExhausted = false;
    const std::atomic<int32_t> *m_Cancel = nullptr;
};
