#include "TextDocumentPrinting.h"

#include "kit/MemoryShortage.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Device units per inch of the PDF writer; the text is laid out at this resolution.
constexpr int kPrintResolution = 1200;
// Qt keeps layout positions in 26.6 fixed point, so a text laid out taller than 2^31 / 64 device units
// (about 3,100 Letter pages at this resolution) wraps around. Texts that come near it are laid out and
// printed in parts, cut where a paragraph starts a page.
constexpr qreal kLayoutHeightLimit = qreal(1u << 31) / 64;
// A text that reaches kCutHeight is cut at a page top before kPartHeight; a shorter one is printed whole.
constexpr qreal kPartHeight = kLayoutHeightLimit / 2;
constexpr qreal kCutHeight = kLayoutHeightLimit * 3 / 4;
// A paragraph at least this long keeps the glyphs shaped for its first page until its last page is drawn:
// without them it is shaped again for every page, which for a paragraph of many pages takes time growing
// with the square of its length.
constexpr int kLongParagraph = 1 << 16;
// The layout goes on in steps of at most this many characters or paragraphs, asking whether to stop
// between them.
constexpr int kLayoutStepCharacters = 1 << 16;
constexpr int kLayoutStepBlocks = 1024;
// How many paragraphs back from a part's end a paragraph starting a page is looked for. Without one (a text
// of paragraphs longer than this many pages) the next part starts on a new page.
constexpr int kCutSearchBlocks = 4096;
// A part taken out of a long text holds twice the characters the one before printed, up to this many.
constexpr int kPartCharacters = 1 << 22;

// The document is laid out for the writer while it lives.
class LayoutDevice {
public:
    LayoutDevice(QTextDocument &document, QPaintDevice *device) : m_Document(document) {
        m_Document.documentLayout()->setPaintDevice(device);
    }
    ~LayoutDevice() { m_Document.documentLayout()->setPaintDevice(nullptr); }
    LayoutDevice(const LayoutDevice &) = delete;
    LayoutDevice &operator=(const LayoutDevice &) = delete;

private:
    QTextDocument &m_Document;
};

// Where the layout of a document (or part) stopped.
struct PartLayout {
    PrintOutcome outcome = PrintOutcome::Printed;
    // The paragraph the next part starts with; invalid when the document is laid out to its end.
    QTextBlock cut;
};

// Where the first line of a paragraph of the root frame lies: lower than the paragraph's bounding rectangle
// when the line was moved to the next page.
qreal FirstLineTop(QTextDocument &document, const QTextBlock &block) {
    const qreal top = document.documentLayout()->blockBoundingRect(block).top();
    const QTextLayout *layout = block.layout();
    return layout->lineCount() > 0 ? layout->position().y() + layout->lineAt(0).y() : top;
}

// The paragraph at or before `candidate` (not the first) whose first line starts a page, looking back over
// at most kCutSearchBlocks paragraphs; `candidate` itself when none does.
QTextBlock CutAtPageTop(QTextDocument &document, const QTextBlock &candidate) {
    const qreal page = document.pageSize().height();
    QTextBlock block = candidate;
    for (int looked = 0; looked < kCutSearchBlocks && block.isValid() && block.blockNumber() > 0; ++looked) {
        const qreal top = FirstLineTop(document, block);
        if (std::abs(top - std::round(top / page) * page) < 0.01)
            return block;
        block = block.previous();
    }
    return candidate;
}

// False when a laid-out paragraph from `first` up to `end` has a line above the one before it: its height
// wrapped around.
bool LinesInOrder(QTextBlock first, const QTextBlock &end) {
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (int line = 1; line < layout->lineCount(); ++line)
            if (layout->lineAt(line).y() < layout->lineAt(line - 1).y())
                return false;
    }
    return true;
}

// The first paragraph from `first` up to `end` the layout left without lines (an invalid block when there is
// none): some Qt releases stop laying out at a height of their own, below kLayoutHeightLimit.
QTextBlock FirstUnplaced(QTextBlock first, const QTextBlock &end) {
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next())
        if (block.isVisible() && block.layout()->lineCount() == 0)
            return block;
    return QTextBlock();
}

// Lays the document out from its start, a step at a time. When it reaches kCutHeight it is cut at the
// first paragraph (after the first) whose bottom lies below kPartHeight, or a little before; when the layout
// stopped short of that, at its last laid-out paragraph or a little before; otherwise, with `lastIsCut`, at
// its last paragraph or a little before.
PartLayout LayOutPart(QTextDocument &document, bool lastIsCut, const std::function<bool()> &stopped) {
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    PartLayout result;
    QTextBlock candidate;
    qreal bottom = 0;
    int stepStart = 0;
    int stepBlocks = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        if (next.isValid() && next.position() - stepStart < kLayoutStepCharacters &&
            ++stepBlocks < kLayoutStepBlocks)
            continue;
        if (stopped()) {
            result.outcome = PrintOutcome::Stopped;
            return result;
        }
        const QRectF area = layout->blockBoundingRect(block);
        const QTextBlock unplaced = FirstUnplaced(document.findBlock(stepStart), next);
        if (unplaced.isValid()) {
            const QTextBlock placed = unplaced.previous();
            if (!placed.isValid() || placed.blockNumber() == 0)
                result.outcome = PrintOutcome::TooLong;
            else
                result.cut = CutAtPageTop(document, placed);
            return result;
        }
        if (!(area.bottom() >= bottom) || area.bottom() >= kLayoutHeightLimit ||
            !LinesInOrder(document.findBlock(stepStart), next)) {
            // Wrapped around within one step: a single paragraph too tall to lay out.
            result.outcome = PrintOutcome::TooLong;
            return result;
        }
        for (QTextBlock below = document.findBlock(stepStart);
             !candidate.isValid() && area.bottom() > kPartHeight; below = below.next()) {
            if (below.blockNumber() > 0 && layout->blockBoundingRect(below).bottom() > kPartHeight)
                candidate = below;
            if (below == block)
                break;
        }
        if (candidate.isValid() && area.bottom() > kCutHeight) {
            result.cut = CutAtPageTop(document, candidate);
            return result;
        }
        bottom = area.bottom();
        stepStart = next.isValid() ? next.position() : stepStart;
        stepBlocks = 0;
    }
    if (lastIsCut && document.blockCount() > 1)
        result.cut = CutAtPageTop(document, document.lastBlock());
    return result;
}

// The long paragraphs of a document, which keep their glyphs until they were drawn on their last page.
class ShapedParagraphs {
public:
    // Marks the document's long paragraphs, once laid out: each keeps the glyphs its first drawing shapes.
    void Mark(QTextDocument &document) {
        m_Paragraphs.clear();
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (block.length() >= kLongParagraph) {
                block.layout()->setCacheEnabled(true);
                m_Paragraphs.push_back(block);
            }
    }

    // Lets the paragraphs that end at or above `y` give up their glyphs; every one when `y` is infinite.
    void ReleaseAbove(qreal y) {
        while (!m_Paragraphs.empty()) {
            QTextLayout *layout = m_Paragraphs.front().layout();
            const int lines = layout->lineCount();
            const QTextLine last = lines > 0 ? layout->lineAt(lines - 1) : QTextLine();
            const qreal bottom = lines > 0 ? layout->position().y() + last.y() + last.height() : y;
            if (bottom > y || (lines == 0 && !std::isinf(y)))
                break;
            layout->setCacheEnabled(false);
            // Setting its text again resets the layout: its glyphs and lines go.
            if (lines > 0)
                layout->setText(layout->text());
            m_Paragraphs.pop_front();
        }
    }

private:
    std::deque<QTextBlock> m_Paragraphs;
};

// The pages of laid-out documents drawn one after the other onto the writer's pages.
class PagePrinter {
public:
    PagePrinter(QPdfWriter &writer, QPainter &painter, QSizeF area)
        : m_Writer(writer), m_Painter(painter), m_Area(area) {}

    // Draws the document's pages down to `end` (its whole height when negative), the first of them on a new
    // page. False when stopped.
    bool Print(QTextDocument &document, qreal end, ShapedParagraphs &shaped,
               const std::function<bool()> &stopped) {
        const qreal height = m_Area.height();
        const int pages = end < 0 ? document.pageCount() : static_cast<int>(std::ceil(end / height));
        for (int page = 0; page < pages; ++page) {
            if (stopped())
                return false;
            if (m_Started)
                m_Writer.newPage();
            m_Started = true;
            const qreal bottom = end < 0 ? (page + 1) * height : std::min((page + 1) * height, end);
            const QRectF view(0, page * height, m_Area.width(), bottom - page * height);
            m_Painter.save();
            m_Painter.translate(0, -view.top());
            m_Painter.setClipRect(view);
            // A line moved to the next page starts exactly at this page's lower edge: leave it out.
            document.drawContents(&m_Painter, view.adjusted(0, 0, 0, -1));
            m_Painter.restore();
            shaped.ReleaseAbove(bottom);
        }
        return true;
    }

private:
    QPdfWriter &m_Writer;
    QPainter &m_Painter;
    QSizeF m_Area;
    bool m_Started = false;
};

// A part of `source` from its paragraph `first` to its paragraph `last`, both included, laid out like the
// source for `device`. Pictures and other resources come through the source.
std::unique_ptr<QTextDocument> PartOf(QTextDocument &source, const QTextBlock &first, const QTextBlock &last,
                                      QPaintDevice *device) {
    auto part = std::make_unique<QTextDocument>(&source);
    part->setDefaultFont(source.defaultFont());
    part->setDefaultTextOption(source.defaultTextOption());
    part->setUseDesignMetrics(source.useDesignMetrics());
    part->setIndentWidth(source.indentWidth());
    part->setDocumentMargin(0);
    QTextCursor range(&source);
    range.setPosition(first.position());
    range.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    QTextCursor cursor(part.get());
    cursor.setBlockFormat(first.blockFormat());
    cursor.setBlockCharFormat(first.charFormat());
    cursor.insertFragment(QTextDocumentFragment(range));
    part->documentLayout()->setPaintDevice(device);
    part->setPageSize(source.pageSize());
    return part;
}

// The last paragraph of a part starting at `first` that holds about `characters` characters.
QTextBlock PartEnd(QTextDocument &source, const QTextBlock &first, int characters) {
    const QTextBlock end = source.findBlock(first.position() + characters);
    return end.isValid() ? end : source.lastBlock();
}

} // namespace

PrintOutcome PrintTextDocument(QTextDocument &document, const TextPaper &paper, const fs::path &path,
                               const std::function<bool()> &stopped) {
    const QPageLayout layout = paper.PageLayout();
    if (!layout.isValid())
        return PrintOutcome::Failed;
    PrintOutcome outcome = PrintOutcome::Printed;
    bool written = false;
    {
        // On the heap, to be left undestroyed when memory runs out (below).
        auto ownedWriter = std::make_unique<QPdfWriter>(QString::fromStdString(path.string()));
        QPdfWriter &writer = *ownedWriter;
        writer.setResolution(kPrintResolution);
        if (!writer.setPageLayout(layout))
            return PrintOutcome::Failed;
        const QSizeF area = QSizeF(layout.paintRectPixels(kPrintResolution).size());
        const LayoutDevice device(document, &writer);
        document.setDocumentMargin(0);
        document.setPageSize(area);
        auto ownedPainter = std::make_unique<QPainter>();
        QPainter &painter = *ownedPainter;
        if (!painter.begin(&writer))
            return PrintOutcome::Failed;
        try {
            PagePrinter printer(writer, painter, area);
            // The document itself, then, when it is too tall to lay out at once, parts of it.
            QTextDocument *current = &document;
            std::unique_ptr<QTextDocument> part;
            int firstBlock = 0;
            for (;;) {
                const bool lastIsCut =
                    current != &document && firstBlock + current->blockCount() < document.blockCount();
                const PartLayout laid = LayOutPart(*current, lastIsCut, stopped);
                if (laid.outcome != PrintOutcome::Printed) {
                    outcome = laid.outcome;
                    break;
                }
                // A text in frames (tables) cannot be cut into parts.
                if (laid.cut.isValid() && !document.rootFrame()->childFrames().isEmpty()) {
                    outcome = PrintOutcome::TooLong;
                    break;
                }
                const qreal end = laid.cut.isValid() ? FirstLineTop(*current, laid.cut) : -1;
                ShapedParagraphs shaped;
                shaped.Mark(*current);
                if (!printer.Print(*current, end, shaped, stopped)) {
                    outcome = PrintOutcome::Stopped;
                    break;
                }
                if (!laid.cut.isValid())
                    break;
                const int characters =
                    std::clamp(2 * laid.cut.position(), kLayoutStepCharacters, kPartCharacters);
                firstBlock += laid.cut.blockNumber();
                const QTextBlock first = document.findBlockByNumber(firstBlock);
                shaped.ReleaseAbove(std::numeric_limits<qreal>::infinity());
                part.reset();
                part = PartOf(document, first, PartEnd(document, first, characters), &writer);
                current = part.get();
            }
            part.reset();
            written = painter.end();
        } catch (const std::bad_alloc &) {
            // Qt finishes the PDF of a painter still active in its destructor, where a refused allocation
            // ends the process: the painter and its writer are left undestroyed instead.
            NoteMemoryShortage();
            (void)ownedPainter.release();
            (void)ownedWriter.release();
            return PrintOutcome::Failed;
        }
    }
    if (outcome != PrintOutcome::Printed)
        return outcome;
    std::error_code error;
    return written && fs::file_size(path, error) > 0 && !error ? PrintOutcome::Printed : PrintOutcome::Failed;
}
