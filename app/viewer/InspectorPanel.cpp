#include "viewer/InspectorPanel.h"

#include "XException.h"
#include "core/XPSFileTypes.h"
#include "document/XPSCoreProperties.h"
#include "document/XPSDocument.h"
#include "document/XPSDocumentInternal.h"
#include "platform/LocalizedString.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include <memory>

namespace {

struct Row {
    const char *name;
    const char *title;
};

constexpr Row kRows[] = {
    {"fileNameLabelOutlet", "InspectorFileName"},
    {"docTypeLabelOutlet", "InspectorKind"},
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

QString DateText(int64_t seconds) {
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(time.time(), QLocale::LongFormat);
}

} // namespace

InspectorPanel::InspectorPanel(QWidget *parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("docInfoPanelOutlet"));
    setWindowTitle(LocalizedString("InspectorTitle"));
    auto *form = new QFormLayout(this);
    for (const Row &row : kRows) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(LocalizedString(row.title), label);
        m_Labels[row.name] = label;
    }
}

QString InspectorPanel::labelText(const std::string &name) const {
    const auto found = m_Labels.find(name);
    return found == m_Labels.end() ? QString() : found->second->text();
}

void InspectorPanel::ProcessDocInfoForXPSFile(const std::filesystem::path &filePath) {
    if (filePath.empty() || GetXPSPageCount(filePath) == 0)
        return;
    auto document = std::make_unique<XPSDocument>();
    bool read = false;
    try {
        if (OpenXPSDocument(*document, filePath)) {
            LoadXPSCoreProperties(*document);
            read = document->coreProperties != nullptr;
        }
    } catch (const XException &) {
        read = false;
    }
    m_Labels["fileNameLabelOutlet"]->setText(QString::fromStdString(filePath.filename().string()));
    std::string extension = filePath.extension().string();
    const bool xps =
        extension.size() == 4 && QString::fromStdString(extension).toLower() == QStringLiteral(".xps");
    m_Labels["docTypeLabelOutlet"]->setText(LocalizedString(xps ? "XPSFullExtension" : "OXPSFullExtension"));
    if (!read)
        return;
    const XPSCoreProperties &properties = *document->coreProperties;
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
    for (const auto &[name, text, seconds] : dates)
        if (!text->empty())
            m_Labels[name]->setText(DateText(seconds));
}
