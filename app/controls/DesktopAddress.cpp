/*
 * Routes addresses to the desktop opener. OpensWithoutAsking picks out http, https and mailto,
 * which FollowLinkAddress opens at once. Any other address first gets a window-modal question, and
 * its Open button leads to the same opening. Each attempt goes through OpenWithDesktopOrTell,
 * which falls back to ShowSelectableAlert when OpenWithDesktop reports failure. Both dialogs are
 * allocated on the heap, deleted on close and parented to the top-level window of the given
 * widget, so a null widget means no dialog at all.
 */
#include "controls/DesktopAddress.h"

#include "platform/DesktopOpener.h"
#include "platform/LocalizedString.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Fills the failure alert with localized texts, with the message's argument replaced by the
// address in display form.
void OpenLinkOrTell(QWidget *window, const QUrl &url) {
    OpenWithDesktopOrTell(window, url, LocalizedString("LinkCannotOpenTitle"),
                          LocalizedString("LinkCannotOpenMsg").arg(url.toDisplayString()));
}

} // namespace

void ShowSelectableAlert(QWidget *window, const QString &title, const QString &message) {
    // Without a window there is nothing to parent the alert to, so the failure goes unreported.
    if (!window)
        return;
    auto *alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Folivo"), title, QMessageBox::Ok,
                                  window->window());
    alert->setObjectName(QStringLiteral("HelpAlert"));
    alert->setInformativeText(message);
    alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // open() returns at once and shows the box window-modal, and WA_DeleteOnClose frees it once it
    // is dismissed, so the caller keeps no pointer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

bool OpenWithDesktopOrTell(QWidget *window, const QUrl &url, const QString &title, const QString &message) {
    if (OpenWithDesktop(url))
        return true;
    ShowSelectableAlert(window, title, message);
    return false;
}

bool OpensWithoutAsking(const QUrl &url) {
    // Lower-cased so that schemes written as HTTPS or MailTo match too.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

void FollowLinkAddress(QWidget *window, const QUrl &url) {
    if (OpensWithoutAsking(url)) {
        OpenLinkOrTell(window, url);
        return;
    }
    // With nobody to ask, nothing else opens.
    if (!window)
        return;
    // The question and any later failure alert sit on the top-level window, so they are modal over
    // all of it.
    window = window->window();
    // A local file gets the file wording and shows its path; any other scheme shows the whole
    // address.
    const bool file = url.isLocalFile();
    auto *question =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Folivo"),
                        LocalizedString(file ? "OpenLinkFileQuestion" : "OpenLinkAddressQuestion"),
                        QMessageBox::NoButton, window);
    question->setObjectName(QStringLiteral("OpenLinkQuestion"));
    question->setInformativeText(file ? url.toLocalFile() : url.toDisplayString());
    question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *open = question->addButton(LocalizedString("OpenLinkButton"), QMessageBox::AcceptRole);
    question->setDefaultButton(question->addButton(LocalizedString("CancelTitle"), QMessageBox::RejectRole));
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The slot runs once the box finishes by any means, and only a click on Open opens. Cancel,
    // Escape or closing do nothing. `question` is the context object, so the connection ends with
    // it.
    QObject::connect(question, &QMessageBox::finished, question, [question, open, window, url] {
        if (question->clickedButton() == open)
            OpenLinkOrTell(window, url);
    });
    question->open();
}
