// Text fields that keep their text a number within bounds while the user types and when editing ends,
// and the page-range field that keeps only page numbers and separators.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <optional>

enum class NumberKind { Int32, Integer, Float, Double };

// How one member of the family scans and corrects its text.
struct NumberFieldRule {
    NumberKind kind;
    bool percentOnly;      // the scanner skips "%" only, not white space
    double lowerBound;     // while typing
    double upperBound;     // while typing; 0 for none
    bool loneMinusAllowed; // a lone "-" stays while typing
    bool hasEndRule;       // when editing ends, a value below endBelow becomes endValue
    double endBelow;
    double endValue;
};

inline constexpr NumberFieldRule kWholeNumberFieldRule{NumberKind::Int32, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kNumberFieldRule{NumberKind::Double, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kZeroCountNumberFieldRule{
    NumberKind::Integer, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kStartDigitNumberFieldRule{
    NumberKind::Float, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kPageCountNumberFieldRule{
    NumberKind::Integer, false, 1, 0, false, true, 1, 1};
inline constexpr NumberFieldRule kFileSizeNumberFieldRule{
    NumberKind::Float, false, 0.5, 0, false, true, 0.5, 0};
inline constexpr NumberFieldRule kResolutionComboBoxRule{NumberKind::Integer, false, 1, 0, false, true, 1, 1};
inline constexpr NumberFieldRule kFontSizeNumberFieldRule{
    NumberKind::Integer, false, 1, 0, false, true, 1, 1};
inline constexpr NumberFieldRule kRotationAngleNumberFieldRule{
    NumberKind::Integer, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kShadowBlurNumberFieldRule{
    NumberKind::Integer, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kShadowOffsetNumberFieldRule{
    NumberKind::Integer, false, -5000, 0, true, true, -5000, -5000};
inline constexpr NumberFieldRule kPDFScaleNumberFieldRule{NumberKind::Integer, true, 1, 0, false, true, 1, 1};
inline constexpr NumberFieldRule kCharSpaceFieldRule{NumberKind::Double, false, 0, 0, false, true, 0, 0};
inline constexpr NumberFieldRule kScaleComboBoxRule{NumberKind::Integer, true, 1, 6400, false, false, 0, 0};
inline constexpr NumberFieldRule kScaleFactorNumberFieldRule{
    NumberKind::Integer, false, 10, 0, false, true, 10, 10};

// The text after the typing correction; nullopt when the text stands as typed.
std::optional<QString> CorrectTypedNumber(const QString &text, const NumberFieldRule &rule);
// The text after the end rule; nullopt when it stands.
std::optional<QString> CorrectFinishedNumber(const QString &text, const NumberFieldRule &rule);
// The leading number of the text (after white space), 0 when there is none.
double LeadingNumber(const QString &text, NumberKind kind);
// The page-range filter: the leading run of digits, "-" and ",", with no two separators at its end.
QString FilterPageRangeText(const QString &text);

// A line edit that applies a rule while the user types and when editing ends.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(const NumberFieldRule &rule, QWidget *parent = nullptr);
    int64_t integerValue() const { return int64_t(LeadingNumber(text(), NumberKind::Integer)); }
    void setIntegerValue(int64_t value) { setText(QString::number(value)); }
};

// Page numbers: at least 1.
class PageCountNumberField : public NumberField {
    Q_OBJECT

public:
    explicit PageCountNumberField(QWidget *parent = nullptr)
        : NumberField(kPageCountNumberFieldRule, parent) {}
};

// The view's scale in per cent: at least 1, a "%" may follow.
class PDFScaleNumberField : public NumberField {
    Q_OBJECT

public:
    explicit PDFScaleNumberField(QWidget *parent = nullptr) : NumberField(kPDFScaleNumberFieldRule, parent) {}
};

// A page-range text such as "1-3,5".
class PageRangeNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit PageRangeNumberField(QWidget *parent = nullptr);
};

// An editable combo box of resolutions in dots per inch: at least 1.
class ResolutionComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ResolutionComboBox(QWidget *parent = nullptr);
    int64_t integerValue() const { return int64_t(LeadingNumber(currentText(), NumberKind::Integer)); }
};
