// Follows one file: watches it and its folder (a file replaced by a rename over it is another inode, seen
// only in the folder) and, once a change has settled, its record staying the same for a moment so that a
// file still being written is not read, says so. A file gone says nothing.
#pragma once

#include "core/SourceFileRecord.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>

class FileFollower : public QObject {
    Q_OBJECT

public:
    // How long a file's record must stay the same before its change is told.
    static constexpr int kSettleMilliseconds = 1000;

    explicit FileFollower(QObject *parent = nullptr);
    ~FileFollower() override;

    // Follows `file` from now on, in place of the file followed before.
    void Follow(const std::filesystem::path &file);

signals:
    // The file changed and has kept its new record for kSettleMilliseconds; `record` is that record.
    // Emitted once for each new record.
    void fileSettled(const SourceFileRecord &record);

private:
    void Changed(const QString &path);
    void CheckSettled();
    void Unwatch();

    std::filesystem::path m_File;
    QString m_FileText;
    QString m_FolderText;
    SourceFileRecord m_Sample;
    // The record when following began or was last told: changes in the folder that leave the file as it
    // was tell nothing.
    SourceFileRecord m_Told;
    QTimer m_Settle;
};
