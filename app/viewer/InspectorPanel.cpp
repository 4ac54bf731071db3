/*
 * Shows a tool dialog with one selectable, wrapping label per row of kRows, kept by name in
 * m_Labels. ProcessDocInfoForXPSFile counts the pages, opens the package for the page size and
 * core properties, and fills the page count, file size, name and type. It ends with HideEmptyRows,
 * so a row shows only while its label has text. Labels are overwritten, not cleared, so a value
 * left out for a later file keeps the earlier file's text.
 */
#include "viewer/InspectorPanel.h"

#include "FVUtil.h"
#include "XException.h"
#include "core/XPSFileTypes.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "document/XPSPage.h"
#include "platform/LocalizedString.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include <memory>
#include <system_error>

namespace {

// Pairs a label's object name, which is also its key in m_Labels, with the localized string key of
// its row title.
struct Row {
    const char *name;
    const char *title;
};

// The rows in the order they appear on the form.
constexpr Row kRows[] = {
    {"fileNameLabelOutlet", "InspectorFileName"},
    {"docTypeLabelOutlet", "InspectorKind"},
    {"pageCountLabel", "InspectorPageCount"},
    {"pageSizeLabel", "InspectorPageSize"},
    {"fileSizeLabel", "InspectorFileSize"},
    {"titleLabelOutlet", "InspectorDocumentTitle"},
    {"subjectLabelOutlet", "InspectorSubject"},
    {"creatorLabelOutlet", "InspectorCreator"},
    {"creationDateLabelOutlet", "InspectorCreated"},
    {"modificationDateLabelOutlet", "InspectorModified"},
    {"contentStatusLabelOutlet", "InspectorContentStatus"},
    {"categoryLabelOutlet", "InspectorCategory"},
    {"versionLabelOutlet", "InspectorVersion"},
    {"revisionLabelOutlet", "InspectorRevision"},
    {"lastModifybyLabelOutlet", "InspectorLastModifiedBy"},
    {"lastPrintedLabelOutlet", "InspectorLastPrinted"},
    {"contentTypeLabelOutlet", "InspectorContentType"},
    {"descriptionLabelOutlet", "InspectorDescription"},
    {"identiferLabelOutlet", "InspectorIdentifier"},
    {"keywordLabelOutlet", "InspectorKeywords"},
    {"languageLabelOutlet", "InspectorLanguage"},
};

// Seconds since the epoch, shown in local time as the locale's short date and its long time,
// joined by a space.
QString DateText(int64_t seconds) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time.time(), QLocale::LongFormat);
}

// The first page's size as declared, in the units of the user's locale; empty when it is not declared.
QString PageSizeText(int32_t width, int32_t height) {
    // A missing or nonpositive dimension yields empty text, which hides the row.
    if (width <= 0 || height <= 0)
        return {};
    const QLocale locale;
    // Every measurement system other than metric is shown in inches.
    const bool inches = locale.measurementSystem() != QLocale::MetricSystem;
    // Page units are 1/96 inch.
    const double scale = inches ? 1.0 / 96 : 25.4 / 96;
    const int decimals = inches ? 2 : 1;
    // Formats with fixed decimals, then trims: 816 × 1056 units give "8.50" and "11.00", shown as
    // "8.5 × 11 in".
    const auto number = [&](int32_t units) {
        QString text = locale.toString(units * scale, 'f', decimals);
        // 8.50 shows as 8.5, 210.0 as 210.
        const QString zero = locale.toString(0);
        // The decimal point check keeps the zeros of the whole part: "100.0" loses only its last
        // zero and then its point, leaving "100".
        while (text.endsWith(zero) && text.contains(locale.decimalPoint()))
            text.chop(1);
        if (text.endsWith(locale.decimalPoint()))
            text.chop(locale.decimalPoint().size());
        return text;
    };
    return QStringLiteral("%1 × %2 %3").arg(number(width), number(height), inches ? "in" : "mm");
}

} // namespace

// A Qt::Tool window; every row starts empty, and so hidden.
InspectorPanel::InspectorPanel(QWidget *parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("docInfoPanelOutlet"));
    setWindowTitle(LocalizedString("InspectorTitle"));
    m_Form = new QFormLayout(this);
    for (const Row &row : kRows) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        m_Form->addRow(LocalizedString(row.title), label);
        // Keyed by the same name that labelText and isRowShown look up.
        m_Labels[row.name] = label;
    }
    HideEmptyRows();
}

void InspectorPanel::HideEmptyRows() {
    for (const auto &[name, label] : m_Labels)
        m_Form->setRowVisible(label, !label->text().isEmpty());
    // Resizes the dialog to the rows left visible.
    adjustSize();
}

bool InspectorPanel::isRowShown(const std::string &name) const {
    const auto found = m_Labels.find(name);
    // isHidden reads the label's own hidden flag, which setRowVisible sets, so the answer holds
    // even before the dialog is first shown.
    return found != m_Labels.end() && !found->second->isHidden();
}

QString InspectorPanel::labelText(const std::string &name) const {
    const auto found = m_Labels.find(name);
    return found == m_Labels.end() ? QString() : found->second->text();
}

void InspectorPanel::ProcessDocInfoForXPSFile(const std::filesystem::path &filePath) {
    // An empty path gives no page count without opening anything; with zero pages every label
    // keeps its text.
    const int32_t pageCount = filePath.empty() ? 0 : GetXPSPageCount(filePath);
    if (pageCount == 0)
        return;
    auto document = std::make_unique<XPSDocument>();
    bool read = false;
    try {
        // A failed open or a thrown XException leaves the core property labels as they were,
        // though the page size may already be set; the page count, size, name and type are still
        // filled.
        if (OpenXPSDocument(*document, filePath)) {
            if (document->pages)
                m_Labels["pageSizeLabel"]->setText(
                    PageSizeText(document->pages->width, document->pages->height));
            LoadXPSCoreProperties(*document);
            // Core properties count as read only when loading produced them.
            read = document->coreProperties != nullptr;
        }
    } catch (const XException &) {
        read = false;
    }
    m_Labels["pageCountLabel"]->setText(QLocale().toString(pageCount));
    // The error_code overload does not throw; a size that cannot be read empties the label.
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(filePath, error);
    m_Labels["fileSizeLabel"]->setText(error ? QString()
                                             : QString::fromStdString(GetFileSizeString(double(bytes))));
    m_Labels["fileNameLabelOutlet"]->setText(QString::fromStdString(filePath.filename().string()));
    // Case-insensitive: ".XPS" is shown as XPS, and any other extension, such as ".oxps", as OXPS.
    std::string extension = filePath.extension().string();
    const bool xps =
        extension.size() == 4 && QString::fromStdString(extension).toLower() == QStringLiteral(".xps");
    m_Labels["docTypeLabelOutlet"]->setText(LocalizedString(xps ? "XPSFullExtension" : "OXPSFullExtension"));
    if (read)
        ShowCoreProperties(*document->coreProperties);
    HideEmptyRows();
}

// Only nonempty properties are written, so a property this package leaves empty keeps the label's
// earlier text.
void InspectorPanel::ShowCoreProperties(const XPSCoreProperties &properties) {
    const std::pair<const char *, const std::string *> texts[] = {
        {"titleLabelOutlet", &properties.title},
        {"subjectLabelOutlet", &properties.subject},
        {"creatorLabelOutlet", &properties.creator},
        {"contentStatusLabelOutlet", &properties.contentStatus},
        {"categoryLabelOutlet", &properties.category},
        {"versionLabelOutlet", &properties.version},
        {"revisionLabelOutlet", &properties.revision},
        {"lastModifybyLabelOutlet", &properties.lastModifiedBy},
        {"contentTypeLabelOutlet", &properties.contentType},
        {"descriptionLabelOutlet", &properties.description},
        {"identiferLabelOutlet", &properties.identifier},
        {"keywordLabelOutlet", &properties.keywords},
        {"languageLabelOutlet", &properties.language},
    };
    for (const auto &[name, text] : texts)
        if (!text->empty())
            m_Labels[name]->setText(QString::fromStdString(*text));
    const std::tuple<const char *, const std::string *, int64_t> dates[] = {
        {"creationDateLabelOutlet", &properties.created, properties.createdTime},
        {"modificationDateLabelOutlet", &properties.modified, properties.modifiedTime},
        {"lastPrintedLabelOutlet", &properties.lastPrinted, properties.lastPrintedTime},
    };
    // A date is shown when its text is present, but it is formatted from its parsed seconds, not
    // from that text.
    for (const auto &[name, text, seconds] : dates)
        if (!text->empty())
            m_Labels[name]->setText(DateText(seconds));
}
