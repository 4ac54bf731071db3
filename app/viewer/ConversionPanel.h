// The panel of one conversion command: the destination folder, the command's options and the page range,
// with the rules that enable and link its controls.
#pragma once

#include "core/ConversionOptions.h"

#include <QDialog>

#include <filesystem>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QWidget;
class PageCountNumberField;
class ResolutionComboBox;

class ConversionPanel : public QDialog {
    Q_OBJECT

public:
    // Starts from `options` (the values the user left last time).
    ConversionPanel(ConversionCommand command, const ConversionOptions &options, QWidget *parent);

    // The values as the controls show them.
    ConversionOptions Options() const;
    ConversionCommand command() const { return m_Command; }
    // Closes the panel unless no folder was given.
    void accept() override;

    // Control rules.
    void SetPageTypeOption();
    void StartFieldChanged();
    void EndFieldChanged();
    void StepperControlDidChange(QSpinBox *stepper);
    void ChangeInPDFCompressionType();
    void SetImageTypeSecondaryOption();
    void ImageQualitySliderAction();

private:
    QWidget *MakePageRange(const ConversionOptions &options);
    QWidget *MakePDFOptions(const ConversionOptions &options);
    QWidget *MakeImageOptions(const ConversionOptions &options);
    QWidget *MakeTextOptions(const ConversionOptions &options);
    void ChooseFolder();
    // The page typed into a page field, set on its stepper too; nullopt while the field is empty or when
    // the number is too large (the field then shows the stepper's page again).
    static std::optional<int> TypedPage(PageCountNumberField *field, QSpinBox *stepper);
    // Shows the page in a page field and its stepper.
    static void ShowPage(PageCountNumberField *field, QSpinBox *stepper, int page);

    ConversionCommand m_Command;
    QLineEdit *m_Folder = nullptr;
    // The folder the panel opened with, as the file system names it: taken as it is while the field shows
    // its text, whose bytes that are no UTF-8 the field cannot hold.
    std::filesystem::path m_GivenFolder;
    QComboBox *m_PageRangeType = nullptr;
    PageCountNumberField *m_Start = nullptr;
    PageCountNumberField *m_End = nullptr;
    QSpinBox *m_StartStepper = nullptr;
    QSpinBox *m_EndStepper = nullptr;
    QLabel *m_PageTo = nullptr;
    QComboBox *m_PDFCompression = nullptr;
    QComboBox *m_PDFQuality = nullptr;
    QFormLayout *m_PDFOptionsForm = nullptr;
    QComboBox *m_ImageType = nullptr;
    ResolutionComboBox *m_Resolution = nullptr;
    QLabel *m_ResolutionLabel = nullptr;
    QLabel *m_DpiLabel = nullptr;
    QSlider *m_Quality = nullptr;
    QLabel *m_QualityLabel = nullptr;
    QWidget *m_QualityMarks = nullptr;
    QCheckBox *m_PerFileFolder = nullptr;
    QComboBox *m_TextType = nullptr;
};
