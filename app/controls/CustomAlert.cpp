#include "controls/CustomAlert.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <utility>

CustomAlert::CustomAlert(QString title, QString message, QString defaultButton, QString alterButton,
                         QString otherButton)
    : message(message.isNull() ? QStringLiteral("") : std::move(message)),
      defaultButton(std::move(defaultButton)), otherButton(std::move(otherButton)),
      alterButton(std::move(alterButton)), title(title.isNull() ? QStringLiteral("") : std::move(title)) {}

void CustomAlert::showModalSheet() {
    Run(false, true);
}

void CustomAlert::showModalSheetUsingAlert() {
    if (message.isNull())
        return;
    Run(true, true);
}

void CustomAlert::showModalAlert() {
    Run(false, false);
}

void CustomAlert::Run(bool withView, bool modalToWindow) {
    QWidget *parent = window ? window.data() : QApplication::activeWindow();
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("CustomAlert"));
    switch (alertStyle) {
    case kInformationalStyle:
        box.setIcon(QMessageBox::Information);
        break;
    case kCriticalStyle:
        box.setIcon(QMessageBox::Critical);
        break;
    case kQuestionStyle:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    box.setText(title);
    box.setInformativeText(message);
    QPushButton *defaultAnswer = box.addButton(defaultButton.isEmpty() ? QStringLiteral("OK") : defaultButton,
                                               QMessageBox::AcceptRole);
    QPushButton *alternateAnswer =
        alterButton.isEmpty() ? nullptr : box.addButton(alterButton, QMessageBox::RejectRole);
    QPushButton *otherAnswer =
        otherButton.isEmpty() ? nullptr : box.addButton(otherButton, QMessageBox::DestructiveRole);
    box.setDefaultButton(defaultAnswer);
    if (withView && view) {
        if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
            grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.setWindowModality(modalToWindow && parent ? Qt::WindowModal : Qt::ApplicationModal);

    {
        std::lock_guard<std::mutex> lock(m_Lock);
        responseCode = kWaiting;
    }
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, [&] {
        const QAbstractButton *clicked = box.clickedButton();
        int64_t code = kDefaultResponse;
        if (clicked && clicked == alternateAnswer)
            code = kAlternateResponse;
        else if (clicked && clicked == otherAnswer)
            code = kOtherResponse;
        else if (!clicked && alternateAnswer)
            code = kAlternateResponse; // Escape answers with the alternate button
        monitorAlertDidEnd(code);
        loop.quit();
    });
    box.open();
    if (responseCode == kWaiting)
        loop.exec(QEventLoop::DialogExec);
    if (withView && view)
        view->setParent(nullptr);
}

void CustomAlert::monitorAlertDidEnd(int64_t code) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        responseCode = code;
    }
    m_Ended.notify_all();
}

void CustomAlert::wait() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Ended.wait(lock, [this] { return responseCode != kWaiting; });
}

namespace {

int64_t ShowOnMainThread(CustomAlert &alert, void (CustomAlert::*show)()) {
    if (QThread::currentThread() == qApp->thread())
        (alert.*show)();
    else
        QMetaObject::invokeMethod(
            qApp, [&alert, show] { (alert.*show)(); }, Qt::BlockingQueuedConnection);
    return alert.responseCode;
}

} // namespace

int64_t ShowCustomAlert(const QString &title, const QString &message, const QString &defaultButton,
                        const QString &alternateButton, const QString &otherButton, QWidget *window,
                        uint64_t alertStyle) {
    CustomAlert alert(title, message, defaultButton, alternateButton, otherButton);
    alert.window = window;
    alert.alertStyle = alertStyle;
    return ShowOnMainThread(alert, &CustomAlert::showModalSheet);
}

int64_t ShowCustomAlertWithView(const QString &title, const QString &message, const QString &defaultButton,
                                const QString &alternateButton, const QString &otherButton, QWidget *window,
                                QWidget *view) {
    CustomAlert alert(title, message, defaultButton, alternateButton, otherButton);
    alert.window = window;
    alert.view = view;
    return ShowOnMainThread(alert, &CustomAlert::showModalSheetUsingAlert);
}
