#include "viewer/ConversionPanel.h"

#include "controls/NumberFields.h"
#include "core/ConversionSettings.h"
#include "platform/LocalizedString.h"
#include "platform/PathText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kPageFieldLimit = 100000;

const char *TitleKey(ConversionCommand command) {
    switch (command) {
    case ConversionCommand::ConvertAsImages:
        return "ConvertAsImagesTitle";
    case ConversionCommand::ConvertToText:
        return "ConvertToTextTitle";
    case ConversionCommand::ExtractImages:
        return "ExtractImagesTitle";
    default:
        return "SaveAsPDFTitle";
    }
}

QComboBox *TaggedPopup(const char *name, const std::vector<std::pair<QString, int>> &items, int selected,
                       QWidget *parent) {
    auto *popup = new QComboBox(parent);
    popup->setObjectName(QString::fromLatin1(name));
    for (const auto &[title, tag] : items)
        popup->addItem(title, tag);
    const int index = popup->findData(selected);
    popup->setCurrentIndex(index >= 0 ? index : 0);
    return popup;
}

int SelectedTag(const QComboBox *popup) {
    return popup ? popup->currentData().toInt() : 0;
}

} // namespace

ConversionPanel::ConversionPanel(ConversionCommand command, const ConversionOptions &options, QWidget *parent)
    : QDialog(parent), m_Command(command) {
    setObjectName(QStringLiteral("ConversionPanel"));
    setWindowTitle(LocalizedString(TitleKey(command)));
    setWindowModality(Qt::WindowModal);

    m_GivenFolder = options.folder;
    m_Folder = new QLineEdit(PathText(options.folder), this);
    m_Folder->setObjectName(QStringLiteral("destinationFolder"));
    auto *choose = new QPushButton(LocalizedString("ChooseFolderButton"), this);
    connect(choose, &QPushButton::clicked, this, &ConversionPanel::ChooseFolder);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(LocalizedString("DestinationFolderLabel"), this));
    folderRow->addWidget(m_Folder, 1);
    folderRow->addWidget(choose);

    QWidget *accessory = nullptr;
    switch (command) {
    case ConversionCommand::ConvertAsImages:
    case ConversionCommand::ExtractImages:
        accessory = MakeImageOptions(options);
        break;
    case ConversionCommand::ConvertToText:
        accessory = MakeTextOptions(options);
        break;
    default:
        accessory = MakePDFOptions(options);
        break;
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(LocalizedString(TitleKey(command)));
    connect(buttons, &QDialogButtonBox::accepted, this, &ConversionPanel::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConversionPanel::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(accessory);
    layout->addWidget(MakePageRange(options));
    layout->addWidget(buttons);
    SetPageTypeOption();
}

QWidget *ConversionPanel::MakePageRange(const ConversionOptions &options) {
    auto *box = new QWidget(this);
    m_PageRangeType = TaggedPopup("pageRangeTypePopUp",
                                  {{LocalizedString("AllPagesItem"), kXPSAllPages},
                                   {LocalizedString("SinglePageItem"), kXPSSinglePage},
                                   {LocalizedString("PageSpanItem"), kXPSPageSpan}},
                                  options.pageRangeType, box);
    m_Start = new PageCountNumberField(box);
    m_Start->setObjectName(QStringLiteral("pageRangeStartTextField"));
    m_End = new PageCountNumberField(box);
    m_End->setObjectName(QStringLiteral("pageRangeEndTextField"));
    m_StartStepper = new QSpinBox(box);
    m_StartStepper->setObjectName(QStringLiteral("pageRangeStartStepper"));
    m_EndStepper = new QSpinBox(box);
    m_EndStepper->setObjectName(QStringLiteral("pageRangeEndStepper"));
    for (QSpinBox *stepper : {m_StartStepper, m_EndStepper}) {
        stepper->setRange(1, kPageFieldLimit - 1);
        stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    m_StartStepper->setValue(int(options.startPage));
    m_EndStepper->setValue(int(options.endPage));
    m_Start->setIntegerValue(m_StartStepper->value());
    m_End->setIntegerValue(m_EndStepper->value());
    m_PageTo = new QLabel(LocalizedString("PageToLabel"), box);

    connect(m_PageRangeType, &QComboBox::currentIndexChanged, this, &ConversionPanel::SetPageTypeOption);
    connect(m_Start, &QLineEdit::textEdited, this, &ConversionPanel::StartFieldChanged);
    connect(m_End, &QLineEdit::textEdited, this, &ConversionPanel::EndFieldChanged);
    connect(m_StartStepper, &QSpinBox::valueChanged, this,
            [this] { StepperControlDidChange(m_StartStepper); });
    connect(m_EndStepper, &QSpinBox::valueChanged, this, [this] { StepperControlDidChange(m_EndStepper); });

    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(LocalizedString("PageRangeLabel"), box));
    row->addWidget(m_PageRangeType);
    row->addWidget(m_Start);
    row->addWidget(m_StartStepper);
    row->addWidget(m_PageTo);
    row->addWidget(m_End);
    row->addWidget(m_EndStepper);
    return box;
}

QWidget *ConversionPanel::MakePDFOptions(const ConversionOptions &options) {
    auto *box = new QWidget(this);
    m_PDFCompression = TaggedPopup("compressionTypeForPDFPopUp",
                                   {{LocalizedString("NoCompressionItem"), 0},
                                    {QStringLiteral("JPEG"), 1},
                                    {QStringLiteral("JPEG 2000"), 2},
                                    {QStringLiteral("PNG"), 3}},
                                   options.pdfCompressionTag, box);
    m_PDFQuality = TaggedPopup("compressionQualityForPDFPopUp",
                               {{QStringLiteral("25%"), 25},
                                {QStringLiteral("50%"), 50},
                                {QStringLiteral("75%"), 75},
                                {QStringLiteral("100%"), 100}},
                               options.pdfQualityTag, box);
    connect(m_PDFCompression, &QComboBox::currentIndexChanged, this,
            &ConversionPanel::ChangeInPDFCompressionType);
    auto *form = new QFormLayout(box);
    form->addRow(LocalizedString("ImageCompressionLabel"), m_PDFCompression);
    auto *qualityCaption = new QLabel(LocalizedString("ImageQualityLabel"), box);
    qualityCaption->setObjectName(QStringLiteral("compressionQualityForPDFCaption"));
    form->addRow(qualityCaption, m_PDFQuality);
    m_PDFOptionsForm = form;
    ChangeInPDFCompressionType();
    return box;
}

QWidget *ConversionPanel::MakeImageOptions(const ConversionOptions &options) {
    auto *box = new QWidget(this);
    std::vector<std::pair<QString, int>> formats = {
        {QStringLiteral("JPEG"), kImageFormatJPEG},
        {QStringLiteral("JPEG 2000"), kImageFormatJPEG2000},
        {QStringLiteral("PNG"), kImageFormatPNG},
        {QStringLiteral("TIFF"), kImageFormatTIFF},
        {QStringLiteral("BMP"), kImageFormatBMP},
        {QStringLiteral("GIF"), kImageFormatGIF},
        {QStringLiteral("TIFF CMYK"), kImageFormatTIFFCMYK},
        {QStringLiteral("Photoshop"), kImageFormatPhotoshop},
        {QStringLiteral("OpenEXR"), kImageFormatOpenEXR},
        {QStringLiteral("ICNS"), kImageFormatAppleIcon},
        {QStringLiteral("TGA"), kImageFormatTGA},
        {QStringLiteral("SGI"), kImageFormatSGI},
        {QStringLiteral("ICO"), kImageFormatWindowsIcon},
        {QStringLiteral("XBM"), kImageFormatXBitmap},
        {QStringLiteral("Fax"), kImageFormatFax},
    };
    int format = options.imageFormat;
    // Pages, not the images they hold, can become PDF files and multi-page TIFF files.
    if (m_Command == ConversionCommand::ConvertAsImages) {
        formats.emplace_back(QStringLiteral("PDF"), kImageFormatPDF);
        formats.emplace_back(QStringLiteral("Multi-page TIFF"), kImageFormatMultiPageTIFF);
    } else if (format == kImageFormatMultiPageTIFF) {
        format = kImageFormatTIFF;
    }
    m_ImageType = TaggedPopup("destinationImageTypePopUp", formats, format, box);
    m_Resolution = new ResolutionComboBox(box);
    m_Resolution->setObjectName(QStringLiteral("imageResolution"));
    m_Resolution->setEditText(QString::number(options.resolution));
    m_ResolutionLabel = new QLabel(LocalizedString("ResolutionLabel"), box);
    m_DpiLabel = new QLabel(LocalizedString("DpiLabel"), box);
    m_Quality = new QSlider(Qt::Horizontal, box);
    m_Quality->setObjectName(QStringLiteral("imageCompressionQualitySlider"));
    m_Quality->setRange(0, 100);
    m_Quality->setValue(int(options.imageQuality * 100 + 0.5));
    m_QualityLabel = new QLabel(box);
    m_QualityMarks = new QWidget(box);
    auto *marks = new QHBoxLayout(m_QualityMarks);
    marks->setContentsMargins(0, 0, 0, 0);
    marks->addWidget(new QLabel(LocalizedString("LeastQualityLabel"), m_QualityMarks));
    marks->addStretch();
    marks->addWidget(new QLabel(LocalizedString("MediumQualityLabel"), m_QualityMarks));
    marks->addStretch();
    marks->addWidget(new QLabel(LocalizedString("LosslessQualityLabel"), m_QualityMarks));
    m_PerFileFolder = new QCheckBox(LocalizedString("PerFileFolderCheckbox"), box);
    m_PerFileFolder->setObjectName(QStringLiteral("createSeparateFolderForEachFileButton"));
    m_PerFileFolder->setChecked(options.perFileFolder);

    auto *resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(m_ResolutionLabel);
    resolutionRow->addWidget(m_Resolution);
    resolutionRow->addWidget(m_DpiLabel);
    resolutionRow->addStretch();
    auto *layout = new QVBoxLayout(box);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(LocalizedString("ImageFormatLabel"), box));
    typeRow->addWidget(m_ImageType);
    typeRow->addStretch();
    layout->addLayout(typeRow);
    layout->addLayout(resolutionRow);
    layout->addWidget(m_QualityLabel);
    layout->addWidget(m_Quality);
    layout->addWidget(m_QualityMarks);
    layout->addWidget(m_PerFileFolder);
    const bool showResolution = m_Command == ConversionCommand::ConvertAsImages;
    for (QWidget *widget : {static_cast<QWidget *>(m_Resolution), static_cast<QWidget *>(m_ResolutionLabel),
                            static_cast<QWidget *>(m_DpiLabel)})
        widget->setVisible(showResolution);

    connect(m_ImageType, &QComboBox::currentIndexChanged, this,
            &ConversionPanel::SetImageTypeSecondaryOption);
    connect(m_Quality, &QSlider::valueChanged, this, &ConversionPanel::ImageQualitySliderAction);
    SetImageTypeSecondaryOption();
    ImageQualitySliderAction();
    return box;
}

QWidget *ConversionPanel::MakeTextOptions(const ConversionOptions &options) {
    auto *box = new QWidget(this);
    m_TextType = TaggedPopup("destinationTextTypePopUp",
                             {{QStringLiteral("UTF-8"), kXPSConvertToUTF8Text},
                              {QStringLiteral("UTF-16"), kXPSConvertToUTF16Text}},
                             options.textType, box);
    auto *form = new QFormLayout(box);
    form->addRow(LocalizedString("TextTypeLabel"), m_TextType);
    return box;
}

void ConversionPanel::ChooseFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), m_Folder->text());
    if (!folder.isEmpty())
        m_Folder->setText(folder);
}

void ConversionPanel::SetPageTypeOption() {
    const int tag = SelectedTag(m_PageRangeType);
    m_StartStepper->setEnabled(tag != kXPSAllPages);
    m_Start->setEnabled(tag != kXPSAllPages);
    const bool span = tag == kXPSPageSpan;
    for (QWidget *widget : {static_cast<QWidget *>(m_PageTo), static_cast<QWidget *>(m_EndStepper),
                            static_cast<QWidget *>(m_End)})
        widget->setEnabled(span);
    if (tag != kXPSAllPages)
        m_Start->setFocus();
}

std::optional<int> ConversionPanel::TypedPage(PageCountNumberField *field, QSpinBox *stepper) {
    if (field->text().isEmpty())
        return std::nullopt;
    const int64_t value = field->integerValue();
    if (value >= kPageFieldLimit) {
        field->setIntegerValue(stepper->value());
        return std::nullopt;
    }
    const QSignalBlocker block(stepper);
    stepper->setValue(int(value));
    return int(value);
}

void ConversionPanel::ShowPage(PageCountNumberField *field, QSpinBox *stepper, int page) {
    field->setIntegerValue(page);
    const QSignalBlocker block(stepper);
    stepper->setValue(page);
}

void ConversionPanel::StartFieldChanged() {
    const std::optional<int> page = TypedPage(m_Start, m_StartStepper);
    if (page && m_End->integerValue() < *page)
        ShowPage(m_End, m_EndStepper, *page);
}

void ConversionPanel::EndFieldChanged() {
    TypedPage(m_End, m_EndStepper);
}

void ConversionPanel::StepperControlDidChange(QSpinBox *stepper) {
    const int value = stepper->value();
    if (stepper == m_StartStepper) {
        m_Start->setIntegerValue(value);
        if (m_End->integerValue() < value)
            ShowPage(m_End, m_EndStepper, value);
    } else {
        m_End->setIntegerValue(value);
        if (m_Start->integerValue() > value)
            ShowPage(m_Start, m_StartStepper, value);
    }
}

void ConversionPanel::ChangeInPDFCompressionType() {
    const int tag = SelectedTag(m_PDFCompression);
    // The caption goes and comes with its popup.
    m_PDFOptionsForm->setRowVisible(m_PDFQuality, tag == 1 || tag == 2);
}

void ConversionPanel::SetImageTypeSecondaryOption() {
    const int format = SelectedTag(m_ImageType);
    const bool resolution = ResolutionBoxEnabledForFormat(format);
    for (QWidget *widget : {static_cast<QWidget *>(m_Resolution), static_cast<QWidget *>(m_ResolutionLabel),
                            static_cast<QWidget *>(m_DpiLabel)})
        widget->setEnabled(resolution);
    const bool quality = QualitySliderEnabledForFormat(format);
    for (QWidget *widget :
         {static_cast<QWidget *>(m_Quality), static_cast<QWidget *>(m_QualityLabel), m_QualityMarks})
        widget->setEnabled(quality);
}

void ConversionPanel::ImageQualitySliderAction() {
    m_QualityLabel->setText(LocalizedString("JPEGQualityLabel").arg(m_Quality->value()));
}

ConversionOptions ConversionPanel::Options() const {
    ConversionOptions options;
    options.command = m_Command;
    options.folder =
        m_Folder->text() == PathText(m_GivenFolder) ? m_GivenFolder : PathOfText(m_Folder->text());
    options.pageRangeType = SelectedTag(m_PageRangeType);
    options.startPage = m_Start->integerValue();
    options.endPage = m_End->integerValue();
    if (m_PDFCompression) {
        options.pdfCompressionTag = SelectedTag(m_PDFCompression);
        options.pdfQualityTag = SelectedTag(m_PDFQuality);
    }
    if (m_ImageType) {
        options.imageFormat = SelectedTag(m_ImageType);
        options.resolution = m_Resolution->integerValue();
        options.imageQuality = m_Quality->value() / 100.0;
        options.perFileFolder = m_PerFileFolder->isChecked();
    }
    if (m_TextType)
        options.textType = SelectedTag(m_TextType);
    return options;
}

void ConversionPanel::accept() {
    if (m_Folder->text().trimmed().isEmpty()) {
        m_Folder->setPlaceholderText(LocalizedString("NoDestinationMsg"));
        m_Folder->setFocus();
        return;
    }
    QDialog::accept();
}
