// The Inspector: a panel with the file name, its type, page count, page size and file size, and the XPS core
// properties of the package; rows without a value are left out.
#pragma once

#include <QDialog>

#include <filesystem>
#include <map>
#include <string>

struct XPSCoreProperties;
class QFormLayout;
class QLabel;

class InspectorPanel : public QDialog {
    Q_OBJECT

public:
    explicit InspectorPanel(QWidget *parent = nullptr);

    // Fills the labels from the file; nothing without a path or for a file without pages. The property
    // labels stay as they were when the package has no core properties or they cannot be read.
    void ProcessDocInfoForXPSFile(const std::filesystem::path &filePath);
    // The text of a label by its name ("titleLabelOutlet", ...); empty for an unknown name.
    QString labelText(const std::string &name) const;
    // Whether the label's row is shown (it has a value).
    bool isRowShown(const std::string &name) const;

private:
    void ShowCoreProperties(const XPSCoreProperties &properties);
    // Rows left empty are not shown.
    void HideEmptyRows();

    QFormLayout *m_Form = nullptr;
    std::map<std::string, QLabel *> m_Labels;
};
