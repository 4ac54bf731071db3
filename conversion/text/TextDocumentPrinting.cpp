#include "TextDocumentPrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Device units per inch of the PDF writer; the text is laid out at this resolution.
constexpr int kPrintResolution = 1200;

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

} // namespace

bool PrintTextDocument(QTextDocument &document, const TextPaper &paper, const fs::path &path,
                       const std::function<bool()> &stopped) {
    const QPageLayout layout = paper.PageLayout();
    if (!layout.isValid())
        return false;
    bool written = false;
    {
        QPdfWriter writer(QString::fromStdString(path.string()));
        writer.setResolution(kPrintResolution);
        if (!writer.setPageLayout(layout))
            return false;
        const QSizeF area = QSizeF(layout.paintRectPixels(kPrintResolution).size());
        const LayoutDevice device(document, &writer);
        document.setDocumentMargin(0);
        document.setPageSize(area);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            if (stopped()) {
                painter.end();
                return false;
            }
            if (page > 0)
                writer.newPage();
            const QRectF view(0, page * area.height(), area.width(), area.height());
            painter.save();
            painter.translate(0, -view.top());
            painter.setClipRect(view);
            // A line moved to the next page starts exactly at this page's lower edge: leave it out.
            document.drawContents(&painter, view.adjusted(0, 0, 0, -1));
            painter.restore();
        }
        written = painter.end();
    }
    std::error_code error;
    return written && fs::file_size(path, error) > 0 && !error;
}
