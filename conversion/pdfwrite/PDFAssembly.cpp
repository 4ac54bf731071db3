/*
 * Wraps qpdf to read PDF sources and build a new document from their pages. PDFSource opens a file
 * or byte buffer, copies inherited page attributes onto each page and reads its outline as page
 * indexes. PDFAssembly starts from an empty qpdf document, copies source pages into it at an
 * index, edits boxes, rotation and content placement, and holds on to the sources that gave pages.
 * Write then adds the information dictionary, the outline and optional encryption, and writes
 * through XSafeOutputFile so the destination is replaced only after a complete write.
 * RewritePDFFile chains these steps for one file.
 */
#include "pdfwrite/PDFAssembly.h"

#include "stream/XSafeOutputFile.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Outlines deeper than this are cut; each level is a recursion.
constexpr int kMaxOutlineDepth = 32;

// A real number as PDF writes it, independent of the locale.
QPDFObjectHandle PDFReal(double value) {
    // NaN and infinities have no PDF form, so they are written as 0.
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    // Fixed notation with three decimals and no locale: 1.23456 becomes 1.235 and 72 becomes
    // 72.000; a value too long for the 64-character buffer fails here and is written as integer 0.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (result.ec != std::errc())
        return QPDFObjectHandle::newInteger(0);
    const std::string text(buffer, static_cast<size_t>(result.ptr - buffer));
    return QPDFObjectHandle::newReal(text);
}

// PDF rectangles are two corners, so origin and size become [x y x+width y+height]: x 10, y 20,
// width 100, height 50 gives [10 20 110 70].
QPDFObjectHandle BoxArray(const PDFBox &box) {
    return QPDFObjectHandle::newArray(
        {PDFReal(box.x), PDFReal(box.y), PDFReal(box.x + box.width), PDFReal(box.y + box.height)});
}

void ReadOutlineItems(const std::vector<QPDFOutlineObjectHelper> &items,
                      const std::map<QPDFObjGen, int64_t> &pageIndexes, int depth,
                      std::vector<PDFOutlineItem> &out) {
    // Deeper levels are dropped with all their descendants, and their parent keeps an empty child
    // list.
    if (depth >= kMaxOutlineDepth)
        return;
    for (QPDFOutlineObjectHelper item : items) {
        PDFOutlineItem entry;
        entry.title = item.getTitle();
        const QPDFObjectHandle page = item.getDestPage();
        // Pages are matched by object and generation number, so a destination that is a direct
        // object or is not in the page list keeps index -1.
        if (page.isIndirect()) {
            const auto found = pageIndexes.find(page.getObjGen());
            if (found != pageIndexes.end())
                entry.pageIndex = found->second;
        }
        // Children are read before the entry is moved into `out`, which fills the entry's own
        // child list.
        ReadOutlineItems(item.getKids(), pageIndexes, depth + 1, entry.children);
        out.push_back(std::move(entry));
    }
}

// The outline dictionaries of `items` below `parent`: links, counts (closed items count negative) and
// destinations at the top left of each page's crop box.
void WriteOutlineItems(QPDF &pdf, const std::vector<QPDFObjectHandle> &pages,
                       const std::vector<PDFOutlineItem> &items, QPDFObjectHandle parent,
                       const std::function<PDFBox(int64_t)> &cropBox, int depth) {
    // Holds the previously written sibling so each new node can be linked both ways; an
    // uninitialized handle marks the first child.
    QPDFObjectHandle previous;
    for (const PDFOutlineItem &item : items) {
        QPDFObjectHandle node = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(item.title));
        node.replaceKey("/Parent", parent);
        // An index outside the current pages writes the item without /Dest, so it shows as a title
        // only.
        if (item.pageIndex >= 0 && item.pageIndex < static_cast<int64_t>(pages.size())) {
            const PDFBox box = cropBox(item.pageIndex);
            // /XYZ with left 0, top set to the crop box height, and a null zoom that leaves the
            // viewer's zoom unchanged.
            node.replaceKey("/Dest",
                            QPDFObjectHandle::newArray({pages[static_cast<size_t>(item.pageIndex)],
                                                        QPDFObjectHandle::newName("/XYZ"), PDFReal(0),
                                                        PDFReal(box.height), QPDFObjectHandle::newNull()}));
        }
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", node);
            node.replaceKey("/Prev", previous);
        } else {
            // /First is set once, by the first child; /Last is overwritten by every child and ends
            // on the final one.
            parent.replaceKey("/First", node);
        }
        parent.replaceKey("/Last", node);
        // Children beyond the depth limit are not written, and the node then gets no /Count.
        if (!item.children.empty() && depth + 1 < kMaxOutlineDepth) {
            WriteOutlineItems(pdf, pages, item.children, node, cropBox, depth + 1);
            // A negative count of the direct children marks the item as closed in the viewer.
            node.replaceKey("/Count",
                            QPDFObjectHandle::newInteger(-static_cast<int64_t>(item.children.size())));
        }
        previous = node;
    }
}

} // namespace

PDFSource::PDFSource() : m_PDF(std::make_unique<QPDF>()) {
    m_PDF->setSuppressWarnings(true);
}

PDFSource::~PDFSource() = default;

std::shared_ptr<PDFSource> PDFSource::OpenFile(const std::filesystem::path &url, const std::string &password,
                                               Status &status) {
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<PDFSource> source(new PDFSource());
    // Every early return below reports Unreadable unless a later step sets Locked.
    status = Status::Unreadable;
    // A pipe or device could block the read or never end it.
    std::error_code error;
    // The error_code overload does not throw; a missing path is not a regular file and fails the
    // same way.
    if (!std::filesystem::is_regular_file(url, error))
        return nullptr;
    try {
        source->m_PDF->processFile(url.c_str(), password.c_str());
        // A file that opens with the given password but forbids even low-resolution printing is
        // refused as Locked.
        if (source->m_PDF->isEncrypted() && !source->m_PDF->allowPrintLowRes()) {
            status = Status::Locked;
            return nullptr;
        }
        // Inherited attributes such as the media box and rotation are copied onto each page, so a
        // page keeps them when it is copied into another document's page tree.
        QPDFPageDocumentHelper(*source->m_PDF).pushInheritedAttributesToPage();
    } catch (const QPDFExc &error) {
        // Only a wrong or missing password gives Locked; other qpdf errors stay Unreadable.
        if (error.getErrorCode() == qpdf_e_password)
            status = Status::Locked;
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
    status = Status::Opened;
    return source;
}

std::shared_ptr<PDFSource> PDFSource::OpenBytes(const std::vector<uint8_t> &bytes) {
    std::shared_ptr<PDFSource> source(new PDFSource());
    try {
        // The bytes are copied, and the input source takes ownership of the buffer through its
        // last argument, so the caller's vector may change afterwards.
        auto *buffer = new Buffer(bytes.size());
        std::memcpy(buffer->getBuffer(), bytes.data(), bytes.size());
        // Byte input is opened with no password, so an encrypted buffer that needs one throws and
        // gives null.
        source->m_PDF->processInputSource(std::make_shared<BufferInputSource>("page", buffer, true));
        QPDFPageDocumentHelper(*source->m_PDF).pushInheritedAttributesToPage();
    } catch (const std::exception &) {
        return nullptr;
    }
    return source;
}

int64_t PDFSource::PageCount() const {
    try {
        // A page tree qpdf cannot read throws, and that is reported as no pages.
        return static_cast<int64_t>(m_PDF->getAllPages().size());
    } catch (const std::exception &) {
        return 0;
    }
}

std::vector<PDFOutlineItem> PDFSource::Outline() const {
    std::vector<PDFOutlineItem> items;
    try {
        // Maps each page object to its position so that outline destinations become page indexes.
        std::map<QPDFObjGen, int64_t> pageIndexes;
        const std::vector<QPDFObjectHandle> &pages = m_PDF->getAllPages();
        for (size_t i = 0; i < pages.size(); ++i)
            pageIndexes.emplace(pages[i].getObjGen(), static_cast<int64_t>(i));
        QPDFOutlineDocumentHelper outlines(*m_PDF);
        ReadOutlineItems(outlines.getTopLevelOutlines(), pageIndexes, 0, items);
    } catch (const std::exception &) {
        // Any failure discards the whole outline rather than returning part of it.
        items.clear();
    }
    return items;
}

PDFAssembly::PDFAssembly() : m_PDF(std::make_unique<QPDF>()) {
    // emptyPDF creates a minimal document with a catalog and an empty page tree, so pages can be
    // added at once.
    m_PDF->emptyPDF();
    m_PDF->setSuppressWarnings(true);
}

PDFAssembly::~PDFAssembly() = default;

int64_t PDFAssembly::PageCount() const {
    return static_cast<int64_t>(m_PDF->getAllPages().size());
}

int64_t PDFAssembly::InsertPages(const std::shared_ptr<PDFSource> &source, int64_t index, int64_t rotation,
                                 const std::vector<bool> &keep) {
    if (!source)
        return 0;
    int64_t inserted = 0;
    try {
        const std::vector<QPDFObjectHandle> pages = source->Document().getAllPages();
        for (size_t i = 0; i < pages.size(); ++i) {
            // `keep` is indexed by source page position; when it is not empty, pages past its end
            // are skipped.
            if (!keep.empty() && (i >= keep.size() || !keep[i]))
                continue;
            const std::vector<QPDFObjectHandle> &existing = m_PDF->getAllPages();
            // Each kept page goes after the ones already inserted: index 2 in a five-page document
            // places the first copy at 2 and the next at 3, a negative index clamps to 0, and an
            // index past the end appends.
            const int64_t at =
                std::clamp<int64_t>(index + inserted, 0, static_cast<int64_t>(existing.size()));
            // addPage with false appends; addPageAt with true inserts before the page now at that
            // position.
            if (at == static_cast<int64_t>(existing.size()))
                m_PDF->addPage(pages[i], false);
            else
                m_PDF->addPageAt(pages[i], true, existing[static_cast<size_t>(at)]);
            if (rotation != 0 && rotation % 90 == 0) {
                // The page is fetched again from this document because the copy added there is not
                // the source's page object, so the source stays unrotated.
                QPDFObjectHandle page = m_PDF->getAllPages()[static_cast<size_t>(at)];
                QPDFObjectHandle current = page.getKey("/Rotate");
                // The existing /Rotate is added to: 270 plus 180 gives 450, brought to 90; -270
                // plus -180 gives -450, brought to -90.
                int64_t angle = (current.isInteger() ? current.getIntValue() : 0) + rotation;
                if (angle > 359)
                    angle -= 360;
                else if (angle < -359)
                    angle += 360;
                page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(angle));
            }
            ++inserted;
        }
    } catch (const std::exception &) {
        // Pages copied before the failure stay.
    }
    // Only a source that gave pages is held, which keeps it alive for as long as the assembly is.
    if (inserted > 0)
        m_Sources.push_back(source);
    return inserted;
}

void PDFAssembly::RemovePages(int64_t index, int64_t count) {
    // A copy, because each removal changes the page list that the loop would otherwise follow.
    const std::vector<QPDFObjectHandle> pages = m_PDF->getAllPages();
    // Both ends are clamped to the page range: index 3 with count 10 on five pages removes pages 3
    // and 4, and index -2 with count 4 removes pages 0 and 1.
    const auto first = static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(pages.size())));
    const auto end =
        static_cast<size_t>(std::clamp<int64_t>(index + count, 0, static_cast<int64_t>(pages.size())));
    for (size_t i = first; i < end; ++i)
        m_PDF->removePage(pages[i]);
}

void PDFAssembly::SetPageBoxes(int64_t index, const PDFBox &mediaBox, const PDFBox &cropBox) {
    const std::vector<QPDFObjectHandle> &pages = m_PDF->getAllPages();
    // An index outside the pages leaves the document unchanged.
    if (index < 0 || index >= static_cast<int64_t>(pages.size()))
        return;
    QPDFObjectHandle page = pages[static_cast<size_t>(index)];
    page.replaceKey("/MediaBox", BoxArray(mediaBox));
    page.replaceKey("/CropBox", BoxArray(cropBox));
}

void PDFAssembly::MovePageContent(int64_t index, double dx, double dy) {
    const std::vector<QPDFObjectHandle> &pages = m_PDF->getAllPages();
    if (index < 0 || index >= static_cast<int64_t>(pages.size()))
        return;
    QPDFPageObjectHelper page(pages[static_cast<size_t>(index)]);
    // The translation opens a saved graphics state: dx 10 and dy -5 give "q 1 0 0 1 10.000 -5.000
    // cm".
    const std::string move = "q 1 0 0 1 " + PDFReal(dx).unparse() + " " + PDFReal(dy).unparse() + " cm\n";
    // Prepended so it applies before the page's own content; the appended stream restores the
    // state, so the move covers only that content, and its leading newline keeps Q apart from
    // content that does not end in whitespace.
    page.addPageContents(QPDFObjectHandle::newStream(m_PDF.get(), move), true);
    page.addPageContents(QPDFObjectHandle::newStream(m_PDF.get(), "\nQ\n"), false);
}

PDFBox PDFAssembly::CropBox(int64_t index) const {
    const std::vector<QPDFObjectHandle> &pages = m_PDF->getAllPages();
    if (index < 0 || index >= static_cast<int64_t>(pages.size()))
        return {};
    QPDFObjectHandle page = pages[static_cast<size_t>(index)];
    QPDFObjectHandle box = page.getKey("/CropBox");
    // A missing or malformed crop box falls back to the media box; with neither, the result is a
    // box of zeros.
    if (!box.isRectangle())
        box = page.getKey("/MediaBox");
    if (!box.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    // Corners may come in any order, so min and abs normalize them: [100 200 0 0] gives origin 0,0
    // and size 100 by 200.
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::abs(r.urx - r.llx), std::abs(r.ury - r.lly)};
}

bool PDFAssembly::Write(const std::filesystem::path &url, const PDFDocumentAttributes &attributes) const {
    XSafeOutputFile output;
    if (!output.TryOpen(url))
        return false;
    // Our own stream, so the last buffered bytes and the close are checked before the file is committed.
    std::FILE *file = std::fopen(output.WritePath().c_str(), "wbe");
    if (!file)
        return false;
    try {
        QPDFObjectHandle trailer = m_PDF->getTrailer();
        // A new information dictionary is built on each write from the attributes alone, and it
        // replaces any the document had.
        QPDFObjectHandle info = m_PDF->makeIndirectObject(QPDFObjectHandle::newDictionary());
        const std::pair<const char *, const std::string *> entries[] = {
            {"/Title", &attributes.title},       {"/Author", &attributes.author},
            {"/Subject", &attributes.subject},   {"/Creator", &attributes.creator},
            {"/Producer", &attributes.producer}, {"/Keywords", &attributes.keywords}};
        for (const auto &[key, value] : entries)
            if (!value->empty())
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(*value));
        // When no attribute is set, the trailer has no /Info at all.
        if (info.getKeys().empty())
            trailer.removeKey("/Info");
        else
            trailer.replaceKey("/Info", info);

        QPDFObjectHandle root = m_PDF->getRoot();
        if (outline.empty()) {
            // An empty outline also removes any /Outlines left by an earlier write.
            root.removeKey("/Outlines");
        } else {
            QPDFObjectHandle outlines = m_PDF->makeIndirectObject(QPDFObjectHandle::newDictionary());
            outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
            WriteOutlineItems(
                *m_PDF, m_PDF->getAllPages(), outline, outlines,
                [this](int64_t index) { return CropBox(index); }, 0);
            // The top-level /Count is the number of top-level items only.
            outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<int64_t>(outline.size())));
            root.replaceKey("/Outlines", outlines);
            // Makes viewers open with the outline panel shown.
            root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        }

        QPDFWriter writer(*m_PDF);
        // The writer does not close the stream (false), which leaves the flush and close to
        // CloseAndCommit.
        writer.setOutputFile(output.WritePath().c_str(), file, false);
        // The output is unencrypted unless the passwords below are set.
        writer.setPreserveEncryption(false);
        if (!attributes.userPassword.empty() || !attributes.ownerPassword.empty())
            writer.setR6EncryptionParameters(attributes.userPassword.c_str(),
                                             attributes.ownerPassword.c_str(), true, attributes.allowsCopying,
                                             true, true, true, true,
                                             attributes.allowsPrinting ? qpdf_r3p_full : qpdf_r3p_none, true);
        writer.write();
    } catch (const std::exception &) {
        // On failure the stream is closed here and the temporary file discarded, leaving `url` as
        // it was.
        std::fclose(file);
        output.Discard();
        return false;
    }
    return output.CloseAndCommit(file);
}

bool RewritePDFFile(const std::filesystem::path &pdf, const std::filesystem::path &target,
                    const PDFDocumentAttributes &attributes) {
    PDFSource::Status status = PDFSource::Status::Unreadable;
    const std::shared_ptr<PDFSource> source = PDFSource::OpenFile(pdf, {}, status);
    PDFAssembly document;
    // Short-circuit order: nothing is written when the file fails to open or yields no pages; the
    // empty password opens only unencrypted files or those with an empty user password.
    return source && document.InsertPages(source, 0) > 0 && document.Write(target, attributes);
}
