// Text fields that keep their text a number within bounds while the user types and when editing ends,
// and the page-range field that keeps only page numbers and separators.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <optional>

enum class NumberKind { Int32, Integer, Float, Double };

// How one member of the family scans and corrects its text. While the user types, a text that is no clean
// number becomes its leading number raised to the lower bound; when editing ends, a value below the lower
// bound becomes endValue.
struct NumberFieldRule {
    NumberKind kind;
    double lowerBound;
    double endValue = lowerBound;
    bool hasEndRule = true;
    // The text is a percentage: one number as the user's locale writes it, a "%" and white space around it
    // allowed. Any other text is no number at all (not its leading digits) and stays as typed.
    bool percentEntry = false;
    double upperBound = 0;         // while typing; 0 for none
    bool loneMinusAllowed = false; // a lone "-" stays while typing
};

// The text after the typing correction; nullopt when the text stands as typed.
std::optional<QString> CorrectTypedNumber(const QString &text, const NumberFieldRule &rule);
// The text after the end rule; nullopt when it stands.
std::optional<QString> CorrectFinishedNumber(const QString &text, const NumberFieldRule &rule);
// The leading number of the text (after white space), 0 when there is none.
double LeadingNumber(const QString &text, NumberKind kind);
// The number the text holds by the rule: the number it begins with, after white space, or for a percentage
// the whole text's; nullopt when it holds none. The integer kinds drop a fraction.
std::optional<double> EnteredNumber(const QString &text, const NumberFieldRule &rule);
// The page-range filter: the leading run of digits, "-" and ",", with no two separators at its end.
QString FilterPageRangeText(const QString &text);

// A line edit that applies a rule while the user types and when editing ends.
class BoundedNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit BoundedNumberField(const NumberFieldRule &rule, QWidget *parent = nullptr);
    // The text's integer value by the rule; 0 when it holds no number.
    int64_t integerValue() const;
    void setIntegerValue(int64_t value) { setText(QString::number(value)); }

private:
    NumberFieldRule m_Rule;
};

// An editable combo box that applies a rule to the text of its line edit.
class BoundedNumberComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit BoundedNumberComboBox(const NumberFieldRule &rule, QWidget *parent = nullptr);
    // The text's integer value by the rule; 0 when it holds no number.
    int64_t integerValue() const;

private:
    NumberFieldRule m_Rule;
};

// One member of the family: a bounded field or combo box with its rule.
template <typename Base, NumberFieldRule Rule> class RuledNumberControl : public Base {
public:
    static constexpr NumberFieldRule kRule = Rule;
    explicit RuledNumberControl(QWidget *parent = nullptr) : Base(Rule, parent) {}
};

template <NumberFieldRule Rule> using RuledNumberField = RuledNumberControl<BoundedNumberField, Rule>;

// The members: kind and lower bound, and where the end rule differs, what it sets.
class WholeNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Int32, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class NumberField : public RuledNumberField<NumberFieldRule{NumberKind::Double, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class ZeroCountNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class StartDigitNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Float, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
// Page numbers.
class PageCountNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 1}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
// Megabytes: a value below half a megabyte becomes 0 when editing ends.
class FileSizeNumberField
    : public RuledNumberField<NumberFieldRule{.kind = NumberKind::Float, .lowerBound = 0.5, .endValue = 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class FontSizeNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 1}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class RotationAngleNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class ShadowBlurNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
// The shadow offsets leave a lone "-" as typed, so that a negative number can be typed.
inline constexpr NumberFieldRule kShadowOffsetRule{
    .kind = NumberKind::Integer, .lowerBound = -5000, .loneMinusAllowed = true};
class ShadowXOffsetNumberField : public RuledNumberField<kShadowOffsetRule> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class ShadowYOffsetNumberField : public RuledNumberField<kShadowOffsetRule> {
public:
    using RuledNumberControl::RuledNumberControl;
};
// The view's scale in per cent. A text that is no percentage stays as typed, so that entering it can leave
// the scale as it is.
class PDFScaleNumberField : public RuledNumberField<NumberFieldRule{
                                .kind = NumberKind::Integer, .lowerBound = 1, .percentEntry = true}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class CharSpaceField : public RuledNumberField<NumberFieldRule{NumberKind::Double, 0}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
// A scale in per cent, at most 6400 while typing; a text that is no percentage stays as typed and has no
// value. Ending the edit changes nothing.
class ScaleComboBox
    : public RuledNumberControl<BoundedNumberComboBox, NumberFieldRule{.kind = NumberKind::Integer,
                                                                       .lowerBound = 1,
                                                                       .hasEndRule = false,
                                                                       .percentEntry = true,
                                                                       .upperBound = 6400}> {
public:
    using RuledNumberControl::RuledNumberControl;
};
class ScaleFactorNumberField : public RuledNumberField<NumberFieldRule{NumberKind::Integer, 10}> {
public:
    using RuledNumberControl::RuledNumberControl;
};

// An editable combo box of resolutions in dots per inch, at least 1.
class ResolutionComboBox : public BoundedNumberComboBox {
    Q_OBJECT

public:
    static constexpr NumberFieldRule kRule{NumberKind::Integer, 1};
    explicit ResolutionComboBox(QWidget *parent = nullptr);
};

// A page-range text such as "1-3,5".
class PageRangeNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit PageRangeNumberField(QWidget *parent = nullptr);
};
