// The Collections + panel driven through its widgets: files and folders chosen together, several at once,
// each folder adding the XPS documents directly in it; a double-click still opens a folder.
#include "AppFixtures.h"
#include "SampleDocument.h"
#include "ScratchFolder.h"
#include "controls/FileAndFolderDialog.h"
#include "library/CollectionsModel.h"
#include "library/ImageBrowserController.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>

class CollectionsAddPanelTest : public QObject {
    Q_OBJECT

private:
    // Finds the add panel by its object name among the controller's children; after a choice is
    // accepted, the test expects this to find nothing.
    static FileAndFolderDialog *Panel(ImageBrowserController &collections) {
        return collections.findChild<FileAndFolderDialog *>(QStringLiteral("CollectionsOpenPanel"));
    }
    // Reaches the accept button through the object names of QFileDialog's own child widgets, so it
    // works only while the panel draws its own widgets rather than a platform dialog.
    static QPushButton *AcceptButton(QFileDialog *panel) {
        return panel->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
            ->button(QDialogButtonBox::Open);
    }
    // The row of a name in the panel's list, once the folder is listed.
    static QModelIndex Row(QFileDialog *panel, const QString &name) {
        auto *list = panel->findChild<QListView *>(QStringLiteral("listView"));
        QModelIndex found;
        // The folder's listing fills in after setDirectory returns, so this polls until a row with
        // exactly that name, in column 0 under the list's root, appears; if it never does, the
        // invalid index is returned.
        WaitFor([&] {
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row)
                if (list->model()->index(row, 0, root).data().toString() == name)
                    found = list->model()->index(row, 0, root);
            return found.isValid();
        });
        return found;
    }
    // Sorted, so the comparison does not depend on the order in which the panel hands over its
    // paths.
    static QStringList Titles(const ImageBrowserController &collections) {
        QStringList titles;
        for (const CollectionItem &item : collections.model()->images())
            titles.append(item.imageTitle());
        titles.sort();
        return titles;
    }

    ScratchFolder m_Folder;
    // Made anew in init and dropped in cleanup, so each test function gets its own.
    std::unique_ptr<PrivateDataHome> m_Home;

private slots:
    void init() { m_Home = std::make_unique<PrivateDataHome>(); }
    void cleanup() { m_Home.reset(); }

    // The root gets Sample.xps and Loose.xps, and Reports gets March.xps, April.oxps and
    // Old/January.xps; choosing Reports together with Loose.xps must add exactly April, Loose and
    // March, because January sits one level too deep and Sample is not chosen.
    void aFolderAndAFileChosenTogetherAreAddedTheFolderOneLevelDeep() {
        const std::filesystem::path sample = m_Folder / "Sample.xps";
        WriteSampleDocument(sample, 1);
        const std::filesystem::path reports = m_Folder / "Reports";
        std::filesystem::create_directories(reports / "Old");
        std::filesystem::copy_file(sample, reports / "March.xps");
        std::filesystem::copy_file(sample, reports / "April.oxps");
        std::filesystem::copy_file(sample, reports / "Old" / "January.xps");
        std::filesystem::copy_file(sample, m_Folder / "Loose.xps");

        ImageBrowserController collections;
        collections.show();
        collections.findChild<QPushButton *>(QStringLiteral("addButton"))->click();
        FileAndFolderDialog *panel = Panel(collections);
        QVERIFY(panel && panel->isVisible());
        // ExistingFiles lets several entries be selected at once.
        QCOMPARE(panel->fileMode(), QFileDialog::ExistingFiles);
        panel->setDirectory(QString::fromStdString(m_Folder.Path().string()));
        auto *list = panel->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(list);

        // A double-click on a folder opens it; nothing is added.
        QModelIndex folder = Row(panel, QStringLiteral("Reports"));
        QVERIFY(folder.isValid());
        // Emitting activated stands in the test for the double-click that the list view would
        // send.
        emit list->activated(folder);
        QTRY_COMPARE(panel->directory().absolutePath(), QString::fromStdString(reports.string()));
        QVERIFY(panel->isVisible());
        // Going back changes the list's root, so the rows are looked up afresh below instead of
        // reusing the earlier index.
        panel->setDirectory(QString::fromStdString(m_Folder.Path().string()));

        // The folder and a file, selected together; the button keeps its label.
        folder = Row(panel, QStringLiteral("Reports"));
        const QModelIndex loose = Row(panel, QStringLiteral("Loose.xps"));
        QVERIFY(folder.isValid() && loose.isValid());
        list->selectionModel()->select(folder,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The label is polled because it may change only after the selection change is handled; it
        // must read Add with a folder alone and with a folder and a file.
        QTRY_COMPARE(AcceptButton(panel)->text(), QStringLiteral("Add"));
        list->selectionModel()->select(loose, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTRY_COMPARE(AcceptButton(panel)->text(), QStringLiteral("Add"));
        QVERIFY(AcceptButton(panel)->isEnabled());
        // The spy exists before the click, so an itemsAdded emitted during the click is not
        // missed.
        QSignalSpy added(&collections, &ImageBrowserController::itemsAdded);
        AcceptButton(panel)->click();
        // Adding goes on after the click returns, so the test waits up to 30 seconds for
        // itemsAdded.
        QVERIFY(added.wait(30000));
        QCOMPARE(Titles(collections), (QStringList{"April", "Loose", "March"}));
        // The panel is expected to be gone from the controller's children, not merely hidden, once
        // a choice is made.
        QTRY_VERIFY(Panel(collections) == nullptr);
    }

    // A name typed that names nothing adds nothing, and the panel stays.
    void aNameThatNamesNothingAddsNothing() {
        ImageBrowserController collections;
        collections.show();
        collections.findChild<QPushButton *>(QStringLiteral("addButton"))->click();
        FileAndFolderDialog *panel = Panel(collections);
        QVERIFY(panel);
        panel->setDirectory(QString::fromStdString(m_Folder.Path().string()));
        QSignalSpy chosen(panel, &FileAndFolderDialog::pathsChosen);
        // Typing a name into the dialog's own name field sends accept through the dialog's own
        // check that the file exists.
        panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("Missing.xps"));
        // The dialog's own message says the file is not there.
        bool told = false;
        // accept() opens a modal message box and returns only once it closes; this timer fires
        // every 20 ms inside that box's event loop, notes that a visible box appeared, and accepts
        // it.
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&told] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    told = true;
                    box->accept();
                }
        });
        answer.start(20);
        panel->accept();
        QTRY_VERIFY(told);
        QVERIFY(panel->isVisible());
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(collections.model()->rowCount(), 0);
        // The failed accept left the panel open, so the test closes it here.
        panel->reject();
    }
};

QTEST_MAIN(CollectionsAddPanelTest)
#include "CollectionsAddPanelTest.moc"
