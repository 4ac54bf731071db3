/*
 * Drives a cairo PDF surface over an XCairoPDFFile, then amends cairo's file with an incremental
 * update. Page setup and show_page go through m_Commands, and whatever touches cairo directly on
 * this thread syncs it first. Links, named destinations, the outline and document information are
 * only recorded while pages are made. Finish ends the open page, hands cairo the outline and
 * finishes surface and file. It then reads the file back with XPDFIncrementalUpdate to clean
 * resource names, compress unfiltered streams, fix the outline, and add links, a name tree and the
 * information dictionary. When that reading fails, cairo's file stands as written.
 */
#include "pdf/XCairoPDFSurface.h"

#include "XException.h"
#include "pdf/XCNumericLocale.h"
#include "pdf/XCairoAcceptedText.h"
#include "pdf/XDeflater.h"
#include "pdf/XPDFObjectText.h"
#include "pdf/XPDFText.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <utility>

namespace {

constexpr const char *kEngineName = "Cadmel PDF Engine v1.0";
// Objects the update goes through between looks at the cancel flag.
constexpr int32_t kObjectsBetweenCancelChecks = 1024;
// Entries per leaf of the name tree, and the split of larger ranges.
constexpr size_t kNameTreeLeaf = 10;

// One entry of the name tree: the name as it is encoded in the file, and its explicit destination
// array.
struct NameTreeEntry {
    std::string name;
    std::string destination;
};

// Writes the node over entries [first, last) and returns its object number.
int32_t WriteNameTreeNode(XPDFIncrementalUpdate &update, const std::vector<NameTreeEntry> &entries,
                          size_t first, size_t last) {
    // The range must be non-empty and sorted, because /Limits takes its first and last names.
    std::string limits = "/Limits [" + PDFLiteralString(entries[first].name) + " " +
                         PDFLiteralString(entries[last - 1].name) + "]\n";
    size_t count = last - first;
    if (count <= kNameTreeLeaf) {
        std::string leaf = "<< " + limits + "/Names [";
        for (size_t i = first; i < last; ++i)
            leaf += "\n" + PDFLiteralString(entries[i].name) + " " + entries[i].destination;
        return update.AddObject(leaf + "\n]\n>>");
    }
    // Up to 99 entries split into leaves of 10; larger ranges split into parts of count/10. For
    // example, 35 entries give leaves of 10, 10, 10 and 5. 250 give ten kids of 25, each split
    // into 10, 10 and 5. 105 give chunks of 10, so eleven kids, the last holding 5.
    size_t chunk = count < kNameTreeLeaf * kNameTreeLeaf ? kNameTreeLeaf : count / kNameTreeLeaf;
    std::string kids;
    for (size_t start = first; start < last; start += chunk)
        kids += std::to_string(WriteNameTreeNode(update, entries, start, std::min(last, start + chunk))) +
                " 0 R ";
    return update.AddObject("<< " + limits + "/Kids [" + kids + "]\n>>");
}

// The resource dictionary with each name of its categories listed once, the last of them kept, as
// readers use it; nullopt when no name repeats.
std::optional<std::string> ResourcesWithoutRepeatedNames(std::string_view dictionary) {
    std::string resources(dictionary);
    bool changed = false;
    // Each category is looked up in the text as the categories before it rewrote it. A category
    // that is absent, or that yields no cleaned dictionary, leaves the text alone.
    for (std::string_view category : {"/ExtGState", "/Pattern", "/Shading", "/XObject", "/Font"}) {
        std::optional<std::string_view> names = PDFDictionaryValue(resources, category);
        std::optional<std::string> cleaned = names ? PDFDictionaryWithoutRepeatedKeys(*names) : std::nullopt;
        std::optional<std::string> replaced =
            cleaned ? PDFDictionaryWithEntry(resources, category, *cleaned) : std::nullopt;
        if (replaced) {
            resources = std::move(*replaced);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return resources;
}

} // namespace

std::unique_ptr<XCairoPDFSurface> XCairoPDFSurface::Create(const char *path, double width, double height,
                                                           bool throughWriter) {
    // A null path fails before anything is created, leaving errno as it was.
    if (!path)
        return nullptr;
    std::unique_ptr<XCairoPDFSurface> pdf(new XCairoPDFSurface());
    pdf->m_File = XCairoPDFFile::Create(path, throughWriter);
    if (!pdf->m_File)
        return nullptr;
    // The surface is made at the fitted box's size; SetPageSize below sets that box again,
    // together with the device scale.
    const XPDFPageBox box = XPDFPageBox::Fit(width, height);
    pdf->m_Surface = pdf->m_File->CreateSurface(box.width, box.height);
    pdf->m_TagContext = cairo_create(pdf->m_Surface);
    if (cairo_surface_status(pdf->m_Surface) != CAIRO_STATUS_SUCCESS ||
        cairo_status(pdf->m_TagContext) != CAIRO_STATUS_SUCCESS) {
        // Nothing is written yet: cairo lacked memory.
        errno = ENOMEM;
        return nullptr;
    }
    pdf->SetPageSize(width, height);
    return pdf;
}

XCairoPDFSurface::~XCairoPDFSurface() {
    // Finishing first writes cairo's file and the update. The sync then makes sure no queued call
    // still uses the context or the surface destroyed below.
    if (m_Surface && !m_Finished)
        Finish();
    m_Commands->Sync();
    if (m_TagContext)
        cairo_destroy(m_TagContext);
    if (m_Surface)
        cairo_surface_destroy(m_Surface);
}

void XCairoPDFSurface::BeginPage(double width, double height) {
    if (m_Finished)
        return;
    // The new size is queued before SpanPage, so the page's size and scale are set before anything
    // is drawn on it.
    SetPageSize(width, height);
    m_Box.ReportChange(PageCount() + 1, width, height);
    m_PageOpen = true;
    SpanPage();
}

cairo_surface_t *XCairoPDFSurface::Surface() const {
    // The caller may call cairo on the surface, so every queued call is made first, as the queue
    // requires.
    m_Commands->Sync();
    return m_Surface;
}

void XCairoPDFSurface::SetPageSize(double width, double height) {
    m_Box = XPDFPageBox::Fit(width, height);
    // m_Width and m_Height are in the caller's units, the box divided by its scale. With a box 612
    // wide and scale 2, m_Width is 306, and the device scale of 2 maps those 306 units back to
    // 612.
    m_Width = m_Box.width / m_Box.scale;
    m_Height = m_Box.height / m_Box.scale;
    // The surface and box are captured by value because the call may run later, on the queue's
    // helper thread, after m_Box has changed.
    m_Commands->Call([surface = m_Surface, box = m_Box] {
        cairo_pdf_surface_set_size(surface, box.width, box.height);
        cairo_surface_set_device_scale(surface, box.scale, box.scale);
    });
}

void XCairoPDFSurface::SpanPage() {
    // The page size is captured now, since the next BeginPage changes m_Width and m_Height before
    // this call may run.
    m_Commands->Call([cr = m_TagContext, width = m_Width, height = m_Height] {
        // Two specks just outside opposite corners: their extents hold the page, their ink is off it.
        constexpr double kGap = 1;
        constexpr double kSpeck = 1;
        // cairo_save and cairo_restore keep the white source from staying on the tag context;
        // cairo_fill has already cleared the path.
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, -kGap, -kGap);
        cairo_line_to(cr, -kGap - kSpeck, -kGap);
        cairo_line_to(cr, -kGap, -kGap - kSpeck);
        cairo_close_path(cr);
        cairo_move_to(cr, width + kGap, height + kGap);
        cairo_line_to(cr, width + kGap + kSpeck, height + kGap);
        cairo_line_to(cr, width + kGap, height + kGap + kSpeck);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
    });
}

void XCairoPDFSurface::EndPage() {
    if (m_Finished)
        return;
    // show_page may run on the helper thread, so a failure is recorded in the atomic
    // m_OutputFailed rather than returned.
    m_Commands->Call([surface = m_Surface, failed = &m_OutputFailed] {
        cairo_surface_show_page(surface);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            failed->store(true, std::memory_order_relaxed);
    });
    // Boxes are recorded in page order, which gives each ended page its own size and scale for the
    // update.
    m_PageBoxes.push_back(m_Box);
    // Links past kMaxPageLinks are dropped; the first ones added are kept.
    if (m_PageLinks.size() > kMaxPageLinks) {
        std::printf(
            "warning: page %d has %zu links; the %zu after the first %zu are left out, as PDF readers "
            "refuse to draw a page with more\n",
            PageCount(), m_PageLinks.size(), m_PageLinks.size() - kMaxPageLinks, kMaxPageLinks);
        m_PageLinks.resize(kMaxPageLinks);
    }
    // m_Links grows with the pages, so a page ended without links gets an empty list and
    // m_Links[i] always belongs to page i.
    m_Links.resize(m_PageBoxes.size());
    m_Links.back() = std::move(m_PageLinks);
    // The list is cleared after the move, because a moved-from vector is valid but its contents
    // are unspecified.
    m_PageLinks.clear();
    m_PageOpen = false;
}

void XCairoPDFSurface::AddLink(XPDFLinkKind kind, std::string_view target, double x, double y, double width,
                               double height) {
    // Empty targets and non-finite rectangles are dropped without a message, and so are kinds
    // other than URI and named.
    if (m_Finished || target.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height))
        return;
    if (kind != XPDFLinkKind::kURI && kind != XPDFLinkKind::kNamed)
        return;
    // Coordinates are stored in cairo's page units, multiplied by the open page's scale: x 10 at
    // scale 2 becomes 20.
    const double scale = m_Box.scale;
    m_PageLinks.push_back({kind, std::string(target), x * scale, y * scale, width * scale, height * scale});
}

std::string XCairoPDFSurface::LinkAnnotation(const Link &link, double pageHeight) {
    // A negative width or height is allowed: x 10 with width -4 gives left 6 and right 10.
    const double left = std::min(link.x, link.x + link.width);
    const double right = std::max(link.x, link.x + link.width);
    const double top = std::min(link.y, link.y + link.height);
    const double bottom = std::max(link.y, link.y + link.height);
    // PDF's y axis points up: on a page 800 high, y 20 with height 5 gives a rectangle from 775 to
    // 780.
    std::string annotation = "<< /Type /Annot /Subtype /Link /Border [0 0 0]\n   /Rect [" + PDFNumber(left) +
                             " " + PDFNumber(pageHeight - bottom) + " " + PDFNumber(right) + " " +
                             PDFNumber(pageHeight - top) + "]\n";
    // Named targets go through PDFDestinationName, the same encoding WriteNameTree gives the
    // names, so link and tree agree.
    if (link.kind == XPDFLinkKind::kURI)
        annotation += "   /A << /S /URI /URI " + PDFLiteralString(PDFURIText(link.target)) + " >>\n";
    else
        annotation += "   /Dest " + PDFLiteralString(PDFDestinationName(link.target)) + "\n";
    return annotation + ">>";
}

bool XCairoPDFSurface::WriteLinks(XPDFIncrementalUpdate &update,
                                  const std::vector<int32_t> &pageObjects) const {
    for (size_t page = 0; page < m_Links.size(); ++page) {
        if (m_Links[page].empty())
            continue;
        // A page with links but no page object, or whose dictionary already has /Annots, fails the
        // whole update rather than misplace or overwrite annotations.
        if (page >= pageObjects.size())
            return false;
        std::optional<std::string> dictionary = update.ReadObject(pageObjects[page]);
        if (!dictionary || PDFDictionaryValue(*dictionary, "/Annots"))
            return false;
        std::string annotations = "[";
        for (const Link &link : m_Links[page])
            annotations +=
                std::to_string(update.AddObject(LinkAnnotation(link, m_PageBoxes[page].height))) + " 0 R ";
        // The last character is the space after the last reference, replaced to close the array:
        // "[12 0 R 13 0 R " becomes "[12 0 R 13 0 R]". The list is never empty here.
        annotations.back() = ']';
        std::optional<std::string> withLinks = PDFDictionaryWithEntry(*dictionary, "/Annots", annotations);
        if (!withLinks)
            return false;
        update.ReplaceObject(pageObjects[page], std::move(*withLinks));
    }
    return true;
}

const XPDFDestination *XCairoPDFSurface::AddNamedDestination(std::string_view name, int32_t pageIndex,
                                                             double x, double y) {
    if (m_Finished || name.empty())
        return nullptr;
    // A name already added keeps its first page and position, and the later call gets that first
    // destination back.
    auto found = m_NamedDestinations.find(name);
    if (found != m_NamedDestinations.end())
        return found->second.get();
    // Each destination is owned by a unique_ptr in the map, so the pointer returned stays valid
    // while more names are added.
    auto destination = std::make_unique<XPDFDestination>();
    destination->kind = XPDFDestination::kNamed;
    destination->pageIndex = pageIndex;
    destination->name = std::string(name);
    destination->x = x;
    destination->y = y;
    const XPDFDestination *added = destination.get();
    m_NamedDestinations.emplace(std::string(name), std::move(destination));
    return added;
}

const XPDFDestination *XCairoPDFSurface::AddResolvedNamedDestination(std::string_view name, int32_t pageIndex,
                                                                     double x, double y) {
    // The name is kept with the page index given, whether or not that page has been made yet.
    return AddNamedDestination(name, pageIndex, x, y);
}

const XPDFDestination *XCairoPDFSurface::FindNamedDestination(std::string_view name) const {
    auto found = m_NamedDestinations.find(name);
    return found == m_NamedDestinations.end() ? nullptr : found->second.get();
}

XPDFDestination XCairoPDFSurface::CreateExplicitDestination(int32_t pageIndex, double x, double y) {
    XPDFDestination destination;
    destination.kind = XPDFDestination::kExplicit;
    destination.pageIndex = pageIndex;
    destination.x = x;
    destination.y = y;
    return destination;
}

std::unique_ptr<XPDFOutlineItem> XCairoPDFSurface::CreateOutlineRoot() {
    return std::make_unique<XPDFOutlineItem>();
}

std::unique_ptr<XPDFOutlineItem>
XCairoPDFSurface::CreateOutlineItem(std::string_view title, std::optional<XPDFDestination> destination) {
    auto item = std::make_unique<XPDFOutlineItem>();
    item->title = std::string(title);
    item->destination = std::move(destination);
    return item;
}

void XCairoPDFSurface::SetOutline(std::unique_ptr<XPDFOutlineItem> root) {
    // After Finish the outline is ignored, because cairo has already been given the outline.
    if (!m_Finished)
        m_Outline = std::move(root);
}

void XCairoPDFSurface::SetDocumentInfo(XPDFInfoKind kind, std::string_view text) {
    // The eight kinds index kKeys in InfoDictionary; a kind outside 0 to 7 is ignored.
    if (m_Finished || static_cast<int32_t>(kind) < 0 || static_cast<int32_t>(kind) > 7)
        return;
    // cairo_pdf_surface_set_metadata below is called on this thread, so the queued calls are made
    // first.
    m_Commands->Sync();
    // The update writes the text as cairo takes it, so both dictionaries agree.
    const std::string accepted =
        kind < XPDFInfoKind::kCreationDate ? CairoAcceptedText(text) : std::string(text);
    // Setting a kind again replaces its text and keeps its place in m_Info.
    auto entry =
        std::find_if(m_Info.begin(), m_Info.end(), [&](const InfoEntry &e) { return e.kind == kind; });
    if (entry != m_Info.end())
        entry->text = accepted;
    else
        m_Info.push_back({kind, accepted});

    // cairo's own dictionary carries the texts it can take, for readers that ignore the update.
    static constexpr cairo_pdf_metadata_t kMetadata[] = {
        CAIRO_PDF_METADATA_TITLE, CAIRO_PDF_METADATA_AUTHOR, CAIRO_PDF_METADATA_SUBJECT,
        CAIRO_PDF_METADATA_KEYWORDS, CAIRO_PDF_METADATA_CREATOR};
    // Only the first five kinds have a cairo metadata entry; the producer and both dates exist
    // only in the update's dictionary.
    auto index = static_cast<size_t>(kind);
    if (index < std::size(kMetadata))
        cairo_pdf_surface_set_metadata(m_Surface, kMetadata[index], accepted.c_str());
}

void XCairoPDFSurface::AddOutlineToSurface() {
    if (!m_Outline)
        return;
    // Parents before children, children in order, without recursion.
    std::vector<std::pair<const XPDFOutlineItem *, int>> pending;
    // A stack of pairs of item and cairo parent id. The sibling is pushed before the child, so the
    // child is popped first: each item, then its children, then its next sibling. AddOutlineNames
    // walks cairo's objects in this same order.
    if (m_Outline->firstChild)
        pending.emplace_back(m_Outline->firstChild.get(), CAIRO_PDF_OUTLINE_ROOT);
    // The top-level items are counted for the outline dictionary's /Count, which PrepareUpdate
    // writes.
    for (const XPDFOutlineItem *item = m_Outline->firstChild.get(); item; item = item->nextSibling.get())
        ++m_TopLevelItems;
    while (!pending.empty()) {
        auto [item, parent] = pending.back();
        pending.pop_back();
        std::string target;
        // A named target is written by the update (cairo 1.18 fails on names it was not told of).
        m_OutlineNames.emplace_back();
        // m_OutlineNames gets one entry per item, in the order the items are added. An entry holds
        // a name only for a named destination that was added, and such an item gets an empty
        // target from cairo.
        if (item->destination && item->destination->kind == XPDFDestination::kNamed) {
            if (m_NamedDestinations.contains(item->destination->name))
                m_OutlineNames.back() = item->destination->name;
        } else if (item->destination && item->destination->pageIndex >= 0 &&
                   item->destination->pageIndex < PageCount()) {
            // An explicit destination on an existing page becomes cairo's link attribute in page
            // units. Page index 2 at x 10, y 20 with scale 2 gives page=3 and positions 20 and 40.
            const double scale = m_PageBoxes[static_cast<size_t>(item->destination->pageIndex)].scale;
            target = "page=" + std::to_string(item->destination->pageIndex + 1) + " pos=[" +
                     PDFNumber(item->destination->x * scale) + " " + PDFNumber(item->destination->y * scale) +
                     "]";
        }
        const std::string title = CairoAcceptedText(item->title);
        // The id cairo returns becomes the parent of the item's children when they are popped.
        int id = cairo_pdf_surface_add_outline(m_Surface, parent, title.c_str(), target.c_str(), {});
        if (item->nextSibling)
            pending.emplace_back(item->nextSibling.get(), parent);
        if (item->firstChild)
            pending.emplace_back(item->firstChild.get(), id);
    }
}

bool XCairoPDFSurface::Finish() {
    // Later calls return the first result and do not close the file again.
    if (m_Finished)
        return m_Result;
    // Only bad_alloc is caught; the surface is then marked finished so the destructor does not
    // finish it again.
    try {
        CompleteFile();
    } catch (const std::bad_alloc &) {
        m_Finished = true;
        m_MemoryExhausted = true;
        m_Result = false;
    }
    // The file is closed whether or not completion succeeded, and a failed close fails the result.
    if (!m_File->Close())
        m_Result = false;
    return m_Result;
}

void XCairoPDFSurface::SetCancelFlag(const std::atomic<int32_t> *flag) {
    m_Cancel = flag;
    m_File->SetCancelFlag(flag);
}

void XCairoPDFSurface::Abandon() {
    // cairo may be writing on the queue's thread: the file gives up there, and here once it is done.
    m_File->RequestAbandon();
    m_Commands->Sync();
    m_File->Abandon();
}

bool XCairoPDFSurface::CheckCancelled() {
    // A non-zero flag abandons the file here too. Abandoned also reports an earlier Abandon,
    // including one the file made on a request.
    if (m_Cancel && m_Cancel->load(std::memory_order_relaxed) != 0)
        m_File->Abandon();
    return m_File->Abandoned();
}

void XCairoPDFSurface::CompleteFile() {
    // cairo reads the outline's positions too.
    const XCNumericLocale numbers;
    // An open page is ended so its links and box are recorded and cairo shows it.
    if (m_PageOpen)
        EndPage();
    // The outline and the finish below call cairo on this thread, so the queued calls, the last
    // show_page among them, are made first.
    m_Commands->Sync();
    // cairo writes one empty page into a document that has none.
    if (m_PageBoxes.empty())
        m_PageBoxes.push_back(m_Box);
    // The outline goes to cairo before the surface is finished. It reads m_PageBoxes, which now
    // holds a box even for an empty document.
    AddOutlineToSurface();
    // From here on, the recording calls (links, destinations, outline, information) are ignored.
    m_Finished = true;
    // The tag context is released before cairo_surface_finish and set to null so the destructor
    // does not destroy it again.
    cairo_destroy(m_TagContext);
    m_TagContext = nullptr;
    cairo_surface_finish(m_Surface);
    // A memory failure is told apart from other failures for the caller.
    m_MemoryExhausted = cairo_surface_status(m_Surface) == CAIRO_STATUS_NO_MEMORY;
    // The file's Finish runs only when the file was not cancelled and cairo succeeded; the cancel
    // check comes after cairo's output, so a flag set during finishing still fails the result.
    m_Result = !CheckCancelled() && cairo_surface_status(m_Surface) == CAIRO_STATUS_SUCCESS && m_File->Finish();
    // The update is appended only to a whole file, and errno is taken as its reason when it fails.
    if (m_Result && !AppendUpdate()) {
        m_WriteError = errno;
        m_Result = false;
    }
}

std::string XCairoPDFSurface::InfoDictionary() const {
    // With no entry set, Producer and Creator both name the engine. Once any entry is set, only
    // the entries set are written, without these defaults.
    if (m_Info.empty())
        return std::string("<< /Producer ") + PDFLiteralString(kEngineName) + "\n/Creator " +
               PDFLiteralString(kEngineName) + "\n>>";
    static constexpr const char *kKeys[] = {"/Title",   "/Author",   "/Subject",      "/Keywords",
                                            "/Creator", "/Producer", "/CreationDate", "/ModDate"};
    std::string dictionary = "<< ";
    for (const InfoEntry &entry : m_Info) {
        auto index = static_cast<size_t>(entry.kind);
        dictionary += kKeys[index];
        dictionary += ' ';
        // Dates go as literal strings, and other texts as UTF-16 hex strings.
        dictionary += entry.kind >= XPDFInfoKind::kCreationDate ? PDFLiteralString(entry.text)
                                                                : PDFUTF16HexString(entry.text);
        dictionary += '\n';
    }
    return dictionary + ">>";
}

std::optional<std::vector<int32_t>> XCairoPDFSurface::PageObjects(XPDFIncrementalUpdate &update,
                                                                  int32_t pagesObject) {
    // The page order is taken from the /Kids references of the object that the catalog's /Pages
    // names.
    std::optional<std::string> pages = update.ReadObject(pagesObject);
    std::optional<std::string_view> kids = pages ? PDFDictionaryValue(*pages, "/Kids") : std::nullopt;
    return kids ? PDFReferenceArray(*kids) : std::nullopt;
}

bool XCairoPDFSurface::RemoveRepeatedResourceNames(XPDFIncrementalUpdate &update) {
    // cairo writes the resources of pages, groups, masks and patterns as objects of their own, which
    // several of them may share: each is rewritten once. A dictionary within a page is cleaned in place;
    // those cairo writes within a stream's dictionary name a single image.
    std::set<int32_t> dictionaries;
    // Numbering starts at 1, because object 0 is never a real object. The cancel flag is checked
    // at objects 1024, 2048 and so on.
    for (int32_t number = 1; number < update.TableSize(); ++number) {
        if (number % kObjectsBetweenCancelChecks == 0 && CheckCancelled())
            return false;
        bool stream = false;
        std::optional<std::string> object = update.ReadObjectDictionary(number, stream);
        std::optional<std::string_view> value =
            object ? PDFDictionaryValue(*object, "/Resources") : std::nullopt;
        if (!value)
            continue;
        // An indirect /Resources is only collected here. The set holds each number once, in
        // ascending order, so a dictionary several objects share is rewritten once.
        if (const std::optional<int32_t> reference = PDFReferenceNumber(*value)) {
            dictionaries.insert(*reference);
            continue;
        }
        // Inline resources in a stream's dictionary are left alone; those of other objects are
        // cleaned in place.
        std::optional<std::string> cleaned = stream ? std::nullopt : ResourcesWithoutRepeatedNames(*value);
        std::optional<std::string> replaced =
            cleaned ? PDFDictionaryWithEntry(*object, "/Resources", *cleaned) : std::nullopt;
        if (replaced)
            update.ReplaceObject(number, std::move(*replaced));
    }
    int32_t visited = 0;
    // visited counts the shared dictionaries, so the cancel check keeps the same spacing in this
    // loop.
    for (int32_t number : dictionaries) {
        if (++visited % kObjectsBetweenCancelChecks == 0 && CheckCancelled())
            return false;
        std::optional<std::string> resources = update.ReadObject(number);
        std::optional<std::string> cleaned =
            resources ? ResourcesWithoutRepeatedNames(*resources) : std::nullopt;
        if (cleaned)
            update.ReplaceObject(number, std::move(*cleaned));
    }
    return true;
}

bool XCairoPDFSurface::CompressUnfilteredStreams(XPDFIncrementalUpdate &update) {
    // The deflater is made at the first stream that needs compressing, so a file without such a
    // stream never makes one.
    std::optional<XDeflater> deflater;
    for (int32_t number = 1; number < update.TableSize(); ++number) {
        if (number % kObjectsBetweenCancelChecks == 0 && CheckCancelled())
            return false;
        bool stream = false;
        const std::optional<std::string> object = update.ReadObjectDictionary(number, stream);
        // A stream with any /Filter is left as cairo wrote it.
        if (!object || !stream || PDFDictionaryValue(*object, "/Filter"))
            continue;
        std::string dictionary;
        std::string data;
        // A stream that cannot be read or compressed fails the update, and cairo's file stays
        // without the update.
        if (!update.ReadStreamObject(number, dictionary, data))
            return false;
        std::string compressed;
        try {
            if (!deflater)
                deflater.emplace(XPDFCompressingWriter::kLevel);
            deflater->Compress(data, compressed);
        } catch (const XException &) {
            return false;
        }
        // /Length is set to the compressed size once /Filter is added, so it describes the data
        // now written.
        std::optional<std::string> filtered = PDFDictionaryWithEntry(dictionary, "/Filter", "/FlateDecode");
        std::optional<std::string> sized =
            filtered ? PDFDictionaryWithEntry(*filtered, "/Length", std::to_string(compressed.size()))
                     : std::nullopt;
        if (!sized)
            return false;
        update.ReplaceObject(number, *sized + "\nstream\n" + compressed + "\nendstream");
    }
    return true;
}

std::optional<int32_t> XCairoPDFSurface::WriteNameTree(XPDFIncrementalUpdate &update,
                                                       const std::vector<int32_t> &pageObjects) {

    std::vector<NameTreeEntry> entries;
    for (const auto &[name, destination] : m_NamedDestinations) {
        size_t page = 0;
        // A destination whose page index lies outside the pages falls back to the first page.
        if (destination->pageIndex >= 0 && static_cast<size_t>(destination->pageIndex) < pageObjects.size())
            page = static_cast<size_t>(destination->pageIndex);
        // The box is that page's, or m_Box, the box last set, when there are more page objects
        // than boxes.
        const XPDFPageBox &box = page < m_PageBoxes.size() ? m_PageBoxes[page] : m_Box;
        // Each entry is an /XYZ destination with zoom 0 and y flipped by the box height: y 100 at
        // scale 1 on a box 792 high gives 692.
        entries.push_back({PDFDestinationName(name), "[" + std::to_string(pageObjects[page]) + " 0 R /XYZ " +
                                                         PDFNumber(destination->x * box.scale) + " " +
                                                         PDFNumber(box.height - destination->y * box.scale) +
                                                         " 0]"});
    }
    // Names are sorted by their encoded form, because /Limits in WriteNameTreeNode assumes that
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const NameTreeEntry &a, const NameTreeEntry &b) { return a.name < b.name; });
    int32_t top = WriteNameTreeNode(update, entries, 0, entries.size());
    // The returned object is the catalog's names dictionary; its /Dests tree has one kid, the top
    // node.
    return update.AddObject("<< /Dests << /Kids [" + std::to_string(top) + " 0 R] >>\n>>");
}

bool XCairoPDFSurface::AddOutlineNames(XPDFIncrementalUpdate &update, std::string_view outlines) const {
    // There is nothing to do when no outline item kept a name.
    if (std::none_of(m_OutlineNames.begin(), m_OutlineNames.end(),
                     [](const std::optional<std::string> &name) { return name.has_value(); }))
        return true;
    // The items in the order they were added: each before its children, the children before the next
    // sibling.
    std::vector<int32_t> pending;
    // The walk follows cairo's objects from /First. /Next is pushed before /First, so each item's
    // first child comes before its next sibling, the order in which AddOutlineToSurface filled
    // m_OutlineNames.
    const std::optional<std::string_view> first = PDFDictionaryValue(outlines, "/First");
    if (const std::optional<int32_t> number = first ? PDFReferenceNumber(*first) : std::nullopt)
        pending.push_back(*number);
    size_t index = 0;
    while (!pending.empty()) {
        const int32_t number = pending.back();
        pending.pop_back();
        std::optional<std::string> item = update.ReadObject(number);
        // An unreadable object, or more objects than names, fails the outline.
        if (!item || index >= m_OutlineNames.size())
            return false;
        for (const char *link : {"/Next", "/First"}) {
            const std::optional<std::string_view> value = PDFDictionaryValue(*item, link);
            if (const std::optional<int32_t> next = value ? PDFReferenceNumber(*value) : std::nullopt)
                pending.push_back(*next);
        }
        if (const std::optional<std::string> &name = m_OutlineNames[index++]) {
            std::optional<std::string> named =
                PDFDictionaryWithEntry(*item, "/Dest", PDFLiteralString(PDFDestinationName(*name)));
            if (!named)
                return false;
            update.ReplaceObject(number, std::move(*named));
        }
    }
    // Fewer objects than names fails too: only equal counts show that each name went to its item.
    return index == m_OutlineNames.size();
}

bool XCairoPDFSurface::AppendUpdate() {
    XPDFIncrementalUpdate update;
    // PrepareUpdate returns null on success, and otherwise names what could not be read.
    const char *unread = PrepareUpdate(update);
    // A cancelled file gets no update, and the result fails.
    if (CheckCancelled())
        return false;
    // The update is written only when every step succeeded; otherwise its changes are dropped with
    // it.
    if (!unread)
        return update.Write();
    // cairo's file is whole without the update.
    std::printf("warning: cairo's PDF could not be read for its update (%s); the file is written without the "
                "links, named destinations, outline targets and document information the update adds\n",
                unread);
    return true;
}

const char *XCairoPDFSurface::PrepareUpdate(XPDFIncrementalUpdate &update) {
    // The file was opened for reading and writing, so the update reads cairo's output through the
    // same descriptor.
    if (!update.Read(fileno(m_File->File())))
        return "the cross-reference section";
    std::optional<std::string> catalog = update.ReadObject(update.RootObject());
    if (!catalog)
        return "the catalog";
    // Each failing step names itself for the warning AppendUpdate prints, and the steps after it
    // are not tried.
    if (!RemoveRepeatedResourceNames(update))
        return "the resources";
    // Streams are compressed here only when the writer was not used, since the writer compresses
    // the streams cairo leaves uncompressed.
    if (!m_File->ThroughWriter() && !CompressUnfilteredStreams(update))
        return "a stream to compress";

    if (m_TopLevelItems > 0) {
        // cairo counts the closed top-level items negatively; the outline dictionary's count is the
        // number of items visible, which are the top-level ones.
        std::optional<std::string_view> reference = PDFDictionaryValue(*catalog, "/Outlines");
        std::optional<int32_t> number = reference ? PDFReferenceNumber(*reference) : std::nullopt;
        std::optional<std::string> outlines = number ? update.ReadObject(*number) : std::nullopt;
        std::optional<std::string> counted =
            outlines ? PDFDictionaryWithEntry(*outlines, "/Count", std::to_string(m_TopLevelItems))
                     : std::nullopt;
        // counted is set only when outlines, and therefore number, were read, so *number below is
        // valid.
        if (!counted)
            return "the outline";
        update.ReplaceObject(*number, std::move(*counted));
        // The walk reads /First from the outline dictionary as it was before /Count was replaced.
        if (!AddOutlineNames(update, *outlines))
            return "the outline's items";
    }

    const bool links =
        std::any_of(m_Links.begin(), m_Links.end(), [](const auto &page) { return !page.empty(); });
    std::optional<std::vector<int32_t>> pageObjects;
    // Page objects are needed both for link annotations and for the targets of named destinations.
    if (links || !m_NamedDestinations.empty()) {
        std::optional<std::string_view> pages = PDFDictionaryValue(*catalog, "/Pages");
        std::optional<int32_t> pagesObject = pages ? PDFReferenceNumber(*pages) : std::nullopt;
        pageObjects = pagesObject ? PageObjects(update, *pagesObject) : std::nullopt;
        // An empty page list fails as well, since WriteNameTree falls back to the first page
        // object.
        if (!pageObjects || pageObjects->empty() || !WriteLinks(update, *pageObjects))
            return "the pages";
    }

    if (!m_NamedDestinations.empty()) {
        // pageObjects was read above, because named destinations alone already require it.
        std::optional<int32_t> names = WriteNameTree(update, *pageObjects);
        std::optional<std::string> withNames =
            names ? PDFDictionaryWithEntry(*catalog, "/Names", std::to_string(*names) + " 0 R")
                  : std::nullopt;
        if (!withNames)
            return "the catalog";
        update.ReplaceObject(update.RootObject(), std::move(*withNames));
    }

    // An information dictionary is always added, with the defaults when nothing was set, and made
    // the update's information dictionary.
    update.SetInfo(update.AddObject(InfoDictionary()));
    return nullptr;
}
