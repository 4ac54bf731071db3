// An open panel that takes files and folders, several at once: the dialog's Accept button takes what is
// selected, folders included, while a double-click (or Enter in the list) still opens a folder. Qt's own
// widgets stand in for the desktop's dialog, which chooses either files or a folder, never both.
#pragma once

#include <QFileDialog>
#include <QStringList>

class FileAndFolderDialog : public QFileDialog {
    Q_OBJECT

public:
    FileAndFolderDialog(QWidget *parent, const QString &title, const QString &acceptLabel);

    // Takes the selection; a name typed that names nothing is left to the dialog, which says so.
    void accept() override;

signals:
    // The files and folders chosen, as absolute paths.
    void pathsChosen(const QStringList &paths);

private:
    // Qt names the Accept button "Open" while a folder is selected; it keeps the label given here.
    void KeepAcceptLabel();

    QString m_AcceptLabel;
};
