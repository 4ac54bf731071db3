// Addresses handed to the desktop's opener from a window: a page's link to a web page or a mail address
// opens at once, one to a local file or another scheme only once the user agrees, and with no opener on
// the path a link and "Open Destination" say so in an alert, as Help does.
#include "controls/DesktopAddress.h"
#include "AppTestCase.h"
#include "ScopedEnvironment.h"
#include "XPSPackageBuilder.h"
#include "application/Application.h"
#include "viewer/DocumentWindow.h"
#include "viewer/PageView.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// The visible message box of that name on the window, or null.
QMessageBox *Shown(QWidget *window, const char *name) {
    for (QMessageBox *box : window->findChildren<QMessageBox *>(QString::fromLatin1(name)))
        if (box->isVisible())
            return box;
    return nullptr;
}

// Clicks the question's button of that role.
void Answer(QMessageBox *question, QMessageBox::ButtonRole role) {
    for (QAbstractButton *button : question->buttons())
        if (question->buttonRole(button) == role) {
            button->click();
            return;
        }
    QFAIL("no such button");
}

} // namespace

class DesktopAddressTest : public AppTestCase {
    Q_OBJECT

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps", 1);
        StartApplication();
    }
    void cleanup() { QVERIFY(CloseWindows()); }
    void cleanupTestCase() { m_Application.reset(); }

    void linksToFilesAndOtherSchemesAskFirst_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asks");
        QTest::newRow("https") << "https://example.org/a" << false;
        QTest::newRow("http") << "http://example.org/b" << false;
        QTest::newRow("mail") << "mailto:someone@example.org" << false;
        QTest::newRow("scheme in capitals") << "HTTPS://example.org/c" << false;
        QTest::newRow("a local file") << "file:///tmp/launcher.desktop" << true;
        QTest::newRow("a file server") << "smb://server/share/x.exe" << true;
        QTest::newRow("another scheme") << "ms-settings:privacy" << true;
    }
    void linksToFilesAndOtherSchemesAskFirst() {
        QFETCH(QString, address);
        QFETCH(bool, asks);
        const QUrl url(address);
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        FakeDesktopOpener opener;
        FollowLinkAddress(window->pageView(), url);
        QCOMPARE(Shown(window, "OpenLinkQuestion") != nullptr, asks);
        if (asks) {
            QMessageBox *question = Shown(window, "OpenLinkQuestion");
            QVERIFY(question->informativeText().contains(url.isLocalFile() ? url.toLocalFile() : address));
            QCOMPARE(question->defaultButton()->text(), QStringLiteral("Cancel"));
            Answer(question, QMessageBox::RejectRole);
            QVERIFY(WaitFor([&] { return !Shown(window, "OpenLinkQuestion"); }));
            // Nothing was started before the next address.
            FollowLinkAddress(window, QUrl(QStringLiteral("https://example.org/next")));
            std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
            QVERIFY(call);
            QCOMPARE(call->arguments, QStringList{QStringLiteral("https://example.org/next")});
            // Asked again and answered with Open, it opens.
            FollowLinkAddress(window->pageView(), url);
            QVERIFY(Shown(window, "OpenLinkQuestion"));
            Answer(Shown(window, "OpenLinkQuestion"), QMessageBox::AcceptRole);
        }
        const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        QVERIFY(call);
        QCOMPARE(call->arguments, QStringList{QString::fromLatin1(url.toEncoded())});
        QVERIFY(opener.Idle());
    }

    // A click on a page's link to a local file asks; with no answer yet nothing is opened.
    void clickingALinkToALocalFileAsks() {
        const std::filesystem::path file = m_Folder / "Linked.xps";
        XPSDocumentParts document;
        document.documents.emplace_back().pages.emplace_back(XPSPackageBuilder::FixedPage(
            XPSFlavor::XPS, "<Path Data=\"M 96,96 L 720,96 720,400 96,400 Z\" Fill=\"#FF3060C0\" "
                            "FixedPage.NavigateUri=\"file:///tmp/launcher.desktop\"/>"));
        XPSPackageBuilder::Package(document).WriteTo(file.string());
        DocumentWindow *window = OpenShown(file);
        QVERIFY(window);
        FakeDesktopOpener opener;
        PageView *view = window->pageView();
        const QRect rect = view->pageRect(0);
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {},
            QPoint(rect.left() + rect.width() / 2, rect.top() + int(248.0 / 1056 * rect.height())));
        QVERIFY(WaitFor([&] { return Shown(window, "OpenLinkQuestion"); }, 20000));
        QCOMPARE(Shown(window, "OpenLinkQuestion")->text(),
                 QStringLiteral("Open this file with its default application?"));
        QCOMPARE(Shown(window, "OpenLinkQuestion")->informativeText(),
                 QStringLiteral("/tmp/launcher.desktop"));
        QTest::qWait(200);
        QVERIFY(opener.Idle());
        Answer(Shown(window, "OpenLinkQuestion"), QMessageBox::RejectRole);
    }

    // With no program on the path to open anything, a web link and "Open Destination" each say so on the
    // window and show the address or the folder.
    void withNothingToOpenThemAnAlertShowsTheAddressAndTheFolder() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        ScratchFolder noPrograms;
        ScopedEnvironment path("PATH", noPrograms.Path().c_str());

        FollowLinkAddress(window->pageView(), QUrl(QStringLiteral("https://example.org/")));
        QVERIFY(WaitFor([&] { return Shown(window, "HelpAlert"); }, 20000));
        QCOMPARE(Shown(window, "HelpAlert")->text(),
                 QStringLiteral("No program to open the link was found."));
        QCOMPARE(Shown(window, "HelpAlert")->informativeText(),
                 QStringLiteral("The link leads to https://example.org/."));
        Shown(window, "HelpAlert")->accept();
        QVERIFY(WaitFor([&] { return !Shown(window, "HelpAlert"); }));

        window->OpenDestination(m_Folder.Path());
        QVERIFY(WaitFor([&] { return Shown(window, "HelpAlert"); }, 20000));
        QCOMPARE(Shown(window, "HelpAlert")->text(),
                 QStringLiteral("No program to open the folder was found."));
        QVERIFY(Shown(window, "HelpAlert")
                    ->informativeText()
                    .contains(QString::fromStdString(m_Folder.Path().string())));
        QVERIFY(Shown(window, "HelpAlert")->textInteractionFlags() & Qt::TextSelectableByMouse);
        Shown(window, "HelpAlert")->accept();
    }
};

QTEST_MAIN(DesktopAddressTest)
#include "DesktopAddressTest.moc"
