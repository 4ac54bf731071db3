// An alert shown as a window-modal sheet that returns only once it was answered, running a nested event
// loop on the main thread; the two free functions may be called on any thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class QMessageBox;

class CustomAlert {
public:
    static constexpr int64_t kWaiting = 2147483647;
    // Answers: the default button, the alternate button, the other button.
    static constexpr int64_t kDefaultResponse = 1;
    static constexpr int64_t kAlternateResponse = 0;
    static constexpr int64_t kOtherResponse = -1;
    // Styles: the icon the alert shows.
    static constexpr uint64_t kWarningStyle = 0;
    static constexpr uint64_t kInformationalStyle = 1;
    static constexpr uint64_t kCriticalStyle = 2;
    static constexpr uint64_t kQuestionStyle = 3;

    CustomAlert() = default;
    // An empty title or message shows as empty text; an empty button title means no such button (the
    // default button then gets "OK").
    CustomAlert(QString title, QString message, QString defaultButton, QString alterButton,
                QString otherButton);

    QString message, defaultButton, otherButton, alterButton, title;
    // One of the styles; other values are shown as a warning.
    uint64_t alertStyle = kWarningStyle;
    QPointer<QWidget> window; // null: the active window
    QPointer<QWidget> view;   // accessory view of showModalSheetUsingAlert
    int64_t responseCode = -1;

    // Main thread only: show the sheet and return when it was answered.
    void showModalSheet();
    // The same with the accessory view; returns at once, responseCode unchanged, without a message.
    void showModalSheetUsingAlert();
    // An application-modal alert.
    void showModalAlert();
    // Blocks the calling thread until the sheet has been answered; returns at once when it already was.
    void wait();

private:
    void Run(bool withView, bool modalToWindow);
    void monitorAlertDidEnd(int64_t code);

    std::mutex m_Lock;
    std::condition_variable m_Ended;
};

// Shows the alert on the window (or the active window) and returns its answer: 1 default, 0 alternate,
// -1 other. From another thread the sheet comes up on the main thread and the caller waits.
int64_t ShowCustomAlert(const QString &title, const QString &message, const QString &defaultButton,
                        const QString &alternateButton, const QString &otherButton, QWidget *window,
                        uint64_t alertStyle = CustomAlert::kWarningStyle);
// The same with an accessory view below the texts.
int64_t ShowCustomAlertWithView(const QString &title, const QString &message, const QString &defaultButton,
                                const QString &alternateButton, const QString &otherButton, QWidget *window,
                                QWidget *view);
