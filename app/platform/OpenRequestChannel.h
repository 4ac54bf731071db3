// One running instance per user: a later start of the program hands its files (or, with none, a request to
// come forward) to the instance that is running and ends; the first start serves the others. Through a local
// socket in a private folder, guarded by a lock file so that what a crashed instance left behind does not
// stop the next start.
#pragma once

#include "platform/OpenRequestMessage.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class OpenRequestChannel : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Serving,    // this instance receives the requests of later starts
        HandedOver, // the running instance took the files: this start ends
        Refused,    // the running instance could open none of the files: this start ends
        Alone,      // no channel: this start opens its files itself
    };

    // The socket and lock file live in `folder`, which only this user may enter.
    explicit OpenRequestChannel(const std::filesystem::path &folder, QObject *parent = nullptr);
    ~OpenRequestChannel() override;

    // Serves when no instance does; else hands the files (absolute, or relative to the working folder) to
    // the running instance, as many as one message holds and the count of the others; an empty list asks
    // it to come forward. A file that is no file there (a pipe, a device, a descriptor of this process) is
    // kept back: see refusedFiles.
    Role Start(const std::vector<std::filesystem::path> &files);
    // The files of the last start that were not handed over, as given.
    const std::vector<std::filesystem::path> &refusedFiles() const { return m_Refused; }
    // An instance that is ending takes no more requests: a later start serves in its place.
    void StopServing();

    std::filesystem::path socketPath() const { return m_Folder / "folivo.socket"; }

signals:
    // A later start asked to open these absolute paths; none: to bring the viewer forward.
    void openRequested(const OpenRequestFiles &files);

private:
    bool Serve();
    bool HandOver(const QByteArray &message);
    void Accept();
    void Read(QLocalSocket *socket, QByteArray &buffer);

    std::filesystem::path m_Folder;
    std::unique_ptr<QLockFile> m_Lock;
    QLocalServer *m_Server = nullptr;
    std::vector<std::filesystem::path> m_Refused;
};
