#include "viewer/ProgressSheet.h"

#include "platform/LocalizedString.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressSheet::ProgressSheet(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressSheet"));
    setWindowModality(Qt::WindowModal);
    m_Label = new QLabel(this);
    m_Label->setObjectName(QStringLiteral("conversionPageNumberStaticText"));
    m_Label->setMinimumWidth(280);
    m_Bar = new QProgressBar(this);
    m_Bar->setObjectName(QStringLiteral("pageProcessingProgressIndicator"));
    m_Bar->setTextVisible(false);
    m_Cancel = new QPushButton(LocalizedString("CancelConversionButton"), this);
    m_Cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Label);
    layout->addWidget(m_Bar);
    layout->addLayout(buttons);
    connect(m_Cancel, &QPushButton::clicked, this, &ProgressSheet::cancelRequested);
}

void ProgressSheet::Begin() {
    m_Bar->setRange(0, 1);
    m_Bar->setValue(0);
    m_Label->clear();
    open();
}

void ProgressSheet::Reset(std::optional<int64_t> maximum, const QString &label) {
    if (maximum)
        m_Bar->setMaximum(int(std::max<int64_t>(1, *maximum)));
    m_Bar->setValue(0);
    m_Label->setText(label);
    emit progressReset();
}

void ProgressSheet::Advance(const QString &label) {
    m_Label->setText(label);
    m_Bar->setValue(std::min(m_Bar->maximum(), m_Bar->value() + 1));
}

void ProgressSheet::End() {
    hide();
}

QString ProgressSheet::label() const {
    return m_Label->text();
}

int ProgressSheet::value() const {
    return m_Bar->value();
}

int ProgressSheet::maximum() const {
    return m_Bar->maximum();
}

void ProgressSheet::reject() {
    // Escape cancels the conversion; the sheet closes when the conversion has ended.
    emit cancelRequested();
}
