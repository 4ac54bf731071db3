#include "viewer/FileFollower.h"

#include "platform/PathText.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>

#include <map>

namespace {

// One watcher for every window, so that many windows do not use up the user's inotify instances; each
// path is watched while any follower needs it.
class SharedWatcher {
public:
    static SharedWatcher &Instance() {
        static SharedWatcher shared;
        return shared;
    }

    QFileSystemWatcher &watcher() { return *m_Watcher; }

    void Add(const QString &path) {
        if (path.isEmpty())
            return;
        if (m_Uses[path]++ == 0 || !IsWatched(path))
            m_Watcher->addPath(path);
    }
    // A file that went away is no longer watched by the system: watched again once it is back.
    void Renew(const QString &path) {
        if (!path.isEmpty() && m_Uses.count(path) && !IsWatched(path))
            m_Watcher->addPath(path);
    }
    void Remove(const QString &path) {
        const auto found = m_Uses.find(path);
        if (found == m_Uses.end() || --found->second > 0)
            return;
        m_Uses.erase(found);
        if (IsWatched(path))
            m_Watcher->removePath(path);
    }

private:
    SharedWatcher() : m_Watcher(new QFileSystemWatcher(QCoreApplication::instance())) {}
    bool IsWatched(const QString &path) const {
        return m_Watcher->files().contains(path) || m_Watcher->directories().contains(path);
    }

    QFileSystemWatcher *m_Watcher;
    std::map<QString, int> m_Uses;
};

} // namespace

FileFollower::FileFollower(QObject *parent) : QObject(parent) {
    m_Settle.setSingleShot(true);
    m_Settle.setInterval(kSettleMilliseconds);
    connect(&m_Settle, &QTimer::timeout, this, &FileFollower::CheckSettled);
    QFileSystemWatcher &watcher = SharedWatcher::Instance().watcher();
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::Changed);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::Changed);
}

FileFollower::~FileFollower() {
    Unwatch();
}

void FileFollower::Follow(const std::filesystem::path &file) {
    Unwatch();
    m_File = file;
    // The watcher takes text; a name that is no UTF-8 is given as Qt names files.
    m_FileText = PathText(file);
    m_FolderText = PathText(file.parent_path());
    SharedWatcher::Instance().Add(m_FileText);
    SharedWatcher::Instance().Add(m_FolderText);
    m_Told = RecordOfSource(file);
}

void FileFollower::Unwatch() {
    if (m_FileText.isEmpty())
        return;
    m_Settle.stop();
    SharedWatcher::Instance().Remove(m_FileText);
    SharedWatcher::Instance().Remove(m_FolderText);
    m_FileText.clear();
    m_FolderText.clear();
}

void FileFollower::Changed(const QString &path) {
    if (m_FileText.isEmpty() || (path != m_FileText && path != m_FolderText))
        return;
    // A busy folder does not put the check off: the first change starts the wait, later ones only count.
    if (m_Settle.isActive())
        return;
    m_Sample = RecordOfSource(m_File);
    m_Settle.start();
}

void FileFollower::CheckSettled() {
    SharedWatcher::Instance().Renew(m_FileText);
    const SourceFileRecord now = RecordOfSource(m_File);
    if (now != m_Sample) {
        // Still being written, or replaced once more: wait again.
        m_Sample = now;
        m_Settle.start();
        return;
    }
    if (now.IsSet() && now != m_Told) {
        m_Told = now;
        emit fileSettled(now);
    }
}
