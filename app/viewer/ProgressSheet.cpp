#include "viewer/ProgressSheet.h"

#include "platform/LocalizedString.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressSheet::ProgressSheet(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ProgressSheet"));
    // Not modal: the window's menus, Quit among them, stay usable while a conversion runs; the window
    // keeps its pages and controls still itself.
    setWindowModality(Qt::NonModal);
    m_Label = new QLabel(this);
    m_Label->setObjectName(QStringLiteral("conversionPageNumberStaticText"));
    m_Label->setMinimumWidth(280);
    m_Bar = new QProgressBar(this);
    m_Bar->setObjectName(QStringLiteral("pageProcessingProgressIndicator"));
    // "30 of 36": the pages done and the pages to do.
    m_Bar->setFormat(LocalizedString("ProgressOfFormat"));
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
    show();
    raise();
    activateWindow();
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
    // The bar would repaint at once for every page; it is drawn with the window's next paint instead, so
    // the pages of a fast conversion do not queue up behind their repaints.
    m_Bar->setUpdatesEnabled(false);
    m_Bar->setValue(std::min(m_Bar->maximum(), m_Bar->value() + 1));
    m_Bar->setUpdatesEnabled(true);
}

void ProgressSheet::End() {
    const bool active = QApplication::activeWindow() == this;
    hide();
    // The keyboard goes back to the document's window, so its shortcuts answer again.
    if (active && parentWidget() && parentWidget()->isVisible())
        parentWidget()->window()->activateWindow();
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
