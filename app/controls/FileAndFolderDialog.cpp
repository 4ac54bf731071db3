#include "controls/FileAndFolderDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

FileAndFolderDialog::FileAndFolderDialog(QWidget *parent, const QString &title, const QString &acceptLabel)
    : QFileDialog(parent, title), m_AcceptLabel(acceptLabel) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setLabelText(QFileDialog::Accept, acceptLabel);
    // The dialog relabels its button as the selection or the typed name changes: after it has, the label
    // is set back.
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, &FileAndFolderDialog::KeepAcceptLabel,
                Qt::QueuedConnection);
    // The detail view shares the list's selection.
    if (auto *list = findChild<QListView *>(QStringLiteral("listView")); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &FileAndFolderDialog::KeepAcceptLabel, Qt::QueuedConnection);
    connect(this, &QFileDialog::directoryEntered, this, &FileAndFolderDialog::KeepAcceptLabel,
            Qt::QueuedConnection);
}

void FileAndFolderDialog::KeepAcceptLabel() {
    if (auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
        if (QPushButton *button = buttons->button(QDialogButtonBox::Open))
            button->setText(m_AcceptLabel);
}

void FileAndFolderDialog::accept() {
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty())
        return;
    for (const QString &path : chosen)
        if (!QFileInfo::exists(path)) {
            QFileDialog::accept();
            return;
        }
    emit pathsChosen(chosen);
    QDialog::accept();
}
