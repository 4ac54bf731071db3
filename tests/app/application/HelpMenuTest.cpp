// The Help menu: the user manual made at build time and handed to the desktop's opener, the support
// address, and what opens nothing.
#include "application/HelpMenu.h"
#include "AppTestCase.h"
#include "ScopedEnvironment.h"
#include "application/Application.h"
#include "viewer/DocumentWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QtTest>

#include <vector>

class HelpMenuTest : public AppTestCase {
    Q_OBJECT

private slots:
    void initTestCase() {
        MakeSample("Folivo Sample.xps", 2);
        StartApplication();
    }
    void cleanupTestCase() {
        QVERIFY(CloseWindows());
        m_Application.reset();
    }

    void theWindowHasTheHelpMenuLast() {
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QMenu *help = window->menuBar()->actions().last()->menu();
        QVERIFY(help);
        QCOMPARE(help->title(), QStringLiteral("&Help"));
        QStringList items;
        for (QAction *action : help->actions())
            items << action->objectName() + QLatin1Char(' ') + action->text();
        QCOMPARE(items, (QStringList{"UserManualHelpAction Folivo User Manual",
                                     "ContactSupportAction Contact Support…"}));
    }

    // The opener starts without the variable that leaves the streams of cairo's PDFs uncompressed.
    void theManualIsAPDFOfSeveralPagesHandedToTheOpener() {
        ScopedEnvironment resources("FOLIVO_RESOURCES", FOLIVO_APP_RESOURCES);
        FakeDesktopOpener opener;
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        window->findChild<QAction *>(QStringLiteral("UserManualHelpAction"))->trigger();
        const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        QVERIFY(call);
        QCOMPARE(call->arguments.size(), 1);
        QVERIFY2(call->HasVariable("PATH"), call->environment.c_str());
        QVERIFY(qEnvironmentVariableIsSet("CAIRO_DEBUG_PDF"));
        QVERIFY2(!call->HasVariable("CAIRO_DEBUG_PDF"), call->environment.c_str());
        const QUrl url = QUrl::fromEncoded(call->arguments[0].toLatin1(), QUrl::StrictMode);
        QVERIFY(url.isLocalFile());
        const std::filesystem::path manual = url.toLocalFile().toStdString();
        QCOMPARE(manual.filename().string(), std::string("Folivo User Manual.pdf"));
        QVERIFY(PDFPageCount(manual) >= 2);
        QVERIFY(Tool("pdfinfo", manual).find("Title:           Folivo User Manual\n") != std::string::npos);
        const std::string text = PDFText(manual);
        for (const char *part : {"Opening a document", "Collections", "Bookmarks and tags", "Printing",
                                 "Convert As Images", "What Folivo does not do"})
            QVERIFY2(text.find(part) != std::string::npos, part);
    }

    void aMissingManualOpensNothing() {
        ScratchFolder empty;
        ScopedEnvironment resources("FOLIVO_RESOURCES", empty.Path().c_str());
        FakeDesktopOpener opener;
        QVERIFY(!UserManualHelpAction());
        // Nothing was started before the next address.
        QVERIFY(OpenAddress(QStringLiteral("https://example.org/next")));
        const std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        QVERIFY(call);
        QCOMPARE(call->arguments, QStringList{QStringLiteral("https://example.org/next")});
        QVERIFY(opener.Idle());
    }

    // With no program on the path to open anything, F1 and Contact Support each say so on the window and
    // show what the user can reach by hand.
    void withNothingToOpenThemAnAlertShowsTheManualsPathAndTheAddress() {
        ScopedEnvironment resources("FOLIVO_RESOURCES", FOLIVO_APP_RESOURCES);
        ScratchFolder noPrograms;
        ScopedEnvironment path("PATH", noPrograms.Path().c_str());
        DocumentWindow *window = OpenShown();
        QVERIFY(window);
        QVERIFY(Activate(window));
        const auto alert = [window] {
            for (QMessageBox *box : window->findChildren<QMessageBox *>(QStringLiteral("HelpAlert")))
                if (box->isVisible())
                    return box;
            return static_cast<QMessageBox *>(nullptr);
        };

        QTest::keyClick(window, Qt::Key_F1);
        QVERIFY(WaitFor([&] { return alert() != nullptr; }, 20000));
        QCOMPARE(alert()->text(), QStringLiteral("The user manual could not be opened."));
        const QString manual = QStringLiteral(FOLIVO_APP_RESOURCES "/Folivo User Manual.pdf");
        QVERIFY2(alert()->informativeText().contains(manual), qPrintable(alert()->informativeText()));
        QVERIFY(alert()->textInteractionFlags() & Qt::TextSelectableByMouse);
        alert()->accept();
        QVERIFY(WaitFor([&] { return alert() == nullptr; }));

        window->findChild<QAction *>(QStringLiteral("ContactSupportAction"))->trigger();
        QVERIFY(WaitFor([&] { return alert() != nullptr; }, 20000));
        QCOMPARE(alert()->informativeText(), QStringLiteral("Visit https://folivo.example/support in a web browser."));
        alert()->accept();
    }

    void theSupportAddressOpensWhenItIsAURL() {
        FakeDesktopOpener opener;
        QVERIFY(ContactSupportAction());
        std::optional<FakeDesktopOpener::Call> call = opener.NextCall();
        QVERIFY(call);
        QCOMPARE(call->arguments, QStringList{QStringLiteral("https://folivo.example/support")});

        const std::pair<const char *, bool> addresses[] = {{"https://example.org/support", true},
                                                           {"mailto:help@example.org", true},
                                                           {"", false},
                                                           {"not an address", false},
                                                           {"example.org/support", false},
                                                           {"https://", false},
                                                           {"https://exa mple.org/", false}};
        for (const auto &[address, opens] : addresses) {
            QCOMPARE(OpenAddress(QString::fromLatin1(address)), opens);
            if (!opens)
                continue;
            call = opener.NextCall();
            QVERIFY2(call, address);
            QCOMPARE(call->arguments, QStringList{QString::fromLatin1(address)});
        }
        // Nothing was started for the others before this address.
        QVERIFY(OpenAddress(QStringLiteral("https://example.org/last")));
        call = opener.NextCall();
        QVERIFY(call);
        QCOMPARE(call->arguments, QStringList{QStringLiteral("https://example.org/last")});
        QVERIFY(opener.Idle());
    }
};

QTEST_MAIN(HelpMenuTest)
#include "HelpMenuTest.moc"
