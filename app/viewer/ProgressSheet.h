// The window-modal sheet that shows a conversion's progress page by page and offers Cancel.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressSheet : public QDialog {
    Q_OBJECT

public:
    explicit ProgressSheet(QWidget *parent);

    void Begin();
    void Reset(std::optional<int64_t> maximum, const QString &label);
    void Advance(const QString &label);
    void End();

    QString label() const;
    int value() const;
    int maximum() const;
    QPushButton *cancelButton() const { return m_Cancel; }

signals:
    void cancelRequested();
    // After the bar was reset for a phase of the conversion.
    void progressReset();

protected:
    void reject() override;

private:
    QLabel *m_Label;
    QProgressBar *m_Bar;
    QPushButton *m_Cancel;
};
