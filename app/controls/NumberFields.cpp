#include "controls/NumberFields.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qsizetype SkipSpace(const QString &text, qsizetype at) {
    while (at < text.size() && text[at].isSpace())
        ++at;
    return at;
}

struct Scan {
    bool ok = false;
    double value = 0;
    qsizetype end = 0;
};

// One number of the kind from `at`: a sign and digits, for the floating kinds with a fraction and an
// exponent. Parsed by hand, so the user's locale plays no part.
Scan ScanNumber(const QString &text, qsizetype at, NumberKind kind) {
    Scan scan;
    qsizetype i = at;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    const bool floating = kind == NumberKind::Float || kind == NumberKind::Double;
    double value = 0;
    bool digits = false;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        value = value * 10 + (text[i++].unicode() - '0');
        digits = true;
    }
    if (floating && i < text.size() && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        double scale = 0.1;
        bool fraction = false;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 128) {
            value += scale * (text[j++].unicode() - '0');
            scale /= 10;
            fraction = true;
        }
        if (fraction || digits) {
            i = j;
            digits = digits || fraction;
        }
    }
    if (!digits)
        return scan;
    if (floating && i < text.size() && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == QLatin1Char('-') || text[j] == QLatin1Char('+')))
            negativeExponent = text[j++] == QLatin1Char('-');
        int exponent = 0;
        bool exponentDigits = false;
        while (j < text.size() && text[j].isDigit() && text[j].unicode() < 128 && exponent < 400) {
            exponent = exponent * 10 + (text[j++].unicode() - '0');
            exponentDigits = true;
        }
        if (exponentDigits) {
            value *= std::pow(10.0, negativeExponent ? -exponent : exponent);
            i = j;
        }
    }
    if (kind == NumberKind::Int32)
        value = std::min(value, double(std::numeric_limits<int32_t>::max()));
    scan.ok = true;
    scan.value = negative ? -value : value;
    scan.end = i;
    return scan;
}

// A percentage as the user's locale writes it: one number, a "%" (or the locale's own sign) after it, white
// space around; nullopt for any other text.
std::optional<double> PercentEntry(const QString &text) {
    const QLocale locale;
    QString number = text.trimmed();
    for (const QString &sign : {QStringLiteral("%"), locale.percent()})
        if (!sign.isEmpty() && number.endsWith(sign)) {
            number.chop(sign.size());
            number = number.trimmed();
            break;
        }
    // The locale's reading also takes exponents and infinities, which nobody writes for a scale.
    if (number.isEmpty() || std::any_of(number.cbegin(), number.cend(), [](QChar c) { return c.isLetter(); }))
        return std::nullopt;
    bool read = false;
    const double value = locale.toDouble(number, &read);
    if (!read || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString NumberText(double value, NumberKind kind) {
    if (kind == NumberKind::Int32 || kind == NumberKind::Integer)
        return QString::number(qint64(value));
    return QString::number(value, 'g', kind == NumberKind::Float ? 7 : 15);
}

} // namespace

double LeadingNumber(const QString &text, NumberKind kind) {
    return EnteredNumber(text, NumberFieldRule{kind, 0}).value_or(0);
}

std::optional<double> EnteredNumber(const QString &text, const NumberFieldRule &rule) {
    std::optional<double> value;
    if (rule.percentEntry) {
        value = PercentEntry(text);
    } else if (const Scan scan = ScanNumber(text, SkipSpace(text, 0), rule.kind); scan.ok) {
        value = scan.value;
    }
    if (value && (rule.kind == NumberKind::Int32 || rule.kind == NumberKind::Integer))
        value = std::trunc(*value);
    return value;
}

std::optional<QString> CorrectTypedNumber(const QString &text, const NumberFieldRule &rule) {
    if (rule.percentEntry) {
        const std::optional<double> value = PercentEntry(text);
        if (value && rule.upperBound > 0 && *value > rule.upperBound)
            return NumberText(rule.upperBound, rule.kind);
        return std::nullopt;
    }
    const Scan scan = ScanNumber(text, SkipSpace(text, 0), rule.kind);
    if (scan.ok && SkipSpace(text, scan.end) == text.size()) {
        if (rule.upperBound > 0 && scan.value > rule.upperBound)
            return NumberText(rule.upperBound, rule.kind);
        return std::nullopt;
    }
    if (text.isEmpty() || (rule.loneMinusAllowed && text == QLatin1String("-")))
        return std::nullopt;
    double value = std::max(LeadingNumber(text, rule.kind), rule.lowerBound);
    if (rule.upperBound > 0)
        value = std::min(value, rule.upperBound);
    const QString corrected = NumberText(value, rule.kind);
    return corrected == text ? std::nullopt : std::optional<QString>(corrected);
}

std::optional<QString> CorrectFinishedNumber(const QString &text, const NumberFieldRule &rule) {
    if (!rule.hasEndRule)
        return std::nullopt;
    const NumberKind kind = rule.kind == NumberKind::Int32 ? NumberKind::Integer : rule.kind;
    // A text that is no percentage has no value to correct: its owner refuses it.
    const std::optional<double> value =
        rule.percentEntry ? EnteredNumber(text, rule) : std::optional<double>(LeadingNumber(text, kind));
    if (!value || *value >= rule.lowerBound)
        return std::nullopt;
    return NumberText(rule.endValue, rule.kind);
}

QString FilterPageRangeText(const QString &text) {
    static const QString kAllowed = QStringLiteral("1234567890-,");
    const qsizetype start = SkipSpace(text, 0);
    qsizetype end = start;
    while (end < text.size() && kAllowed.contains(text[end]))
        ++end;
    QString run = text.mid(start, end - start);
    if (run.size() == 1 && (run == QLatin1String("-") || run == QLatin1String(",")))
        return QString();
    if (run.size() > 1) {
        const QChar last = run[run.size() - 1];
        const QChar before = run[run.size() - 2];
        auto separator = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char(','); };
        if (separator(last) && separator(before))
            run.chop(1);
    }
    return run;
}

namespace {

// Applies the corrections to a line edit as the user types and when editing ends.
void AttachRule(QLineEdit *edit, const NumberFieldRule &rule) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, rule](const QString &text) {
        if (std::optional<QString> corrected = CorrectTypedNumber(text, rule))
            edit->setText(*corrected);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, rule] {
        if (std::optional<QString> corrected = CorrectFinishedNumber(edit->text(), rule))
            edit->setText(*corrected);
    });
}

// The integer value a control reads from its text: by the rule for a percentage, else the leading number.
int64_t IntegerValue(const QString &text, const NumberFieldRule &rule) {
    if (rule.percentEntry)
        return int64_t(std::clamp(EnteredNumber(text, rule).value_or(0), -9e18, 9e18));
    return int64_t(LeadingNumber(text, NumberKind::Integer));
}

} // namespace

BoundedNumberField::BoundedNumberField(const NumberFieldRule &rule, QWidget *parent)
    : QLineEdit(parent), m_Rule(rule) {
    AttachRule(this, rule);
}

int64_t BoundedNumberField::integerValue() const {
    return IntegerValue(text(), m_Rule);
}

BoundedNumberComboBox::BoundedNumberComboBox(const NumberFieldRule &rule, QWidget *parent)
    : QComboBox(parent), m_Rule(rule) {
    setEditable(true);
    AttachRule(lineEdit(), rule);
}

int64_t BoundedNumberComboBox::integerValue() const {
    return IntegerValue(currentText(), m_Rule);
}

PageRangeNumberField::PageRangeNumberField(QWidget *parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString filtered = FilterPageRangeText(text);
        if (filtered != text)
            setText(filtered);
    });
}

ResolutionComboBox::ResolutionComboBox(QWidget *parent) : BoundedNumberComboBox(kRule, parent) {
    for (const char *value : {"72", "96", "150", "300", "600"})
        addItem(QString::fromLatin1(value));
}
