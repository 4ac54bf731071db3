#include "platform/OpenRequestChannel.h"

#include "platform/OpenRequestMessage.h"
#include "platform/PeerCredentials.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

namespace {

constexpr char kAccepted = 'A';
// How long a start looks for the running instance, and how long that instance gives a sender.
constexpr int kHandOverMilliseconds = 10000;
constexpr int kReceiveMilliseconds = 10000;

// The path of `file` for the running instance, resolved here as the viewer resolves the paths it opens;
// nullopt when it names a pipe, a device, or a descriptor of this process that leads to no path, which
// mean something else, or nothing, over there, or when it is relative and the working folder is gone. A
// path that names nothing is handed over as it is.
std::optional<std::filesystem::path> HandedOverPath(const std::filesystem::path &file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error).lexically_normal();
    if (error)
        return std::nullopt;
    const std::filesystem::file_status status = std::filesystem::status(absolute, error);
    if (!std::filesystem::exists(status))
        return absolute;
    if (!std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status))
        return std::nullopt;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error || resolved.native().starts_with("/proc/") || !std::filesystem::exists(resolved, error))
        return std::nullopt;
    return resolved;
}

} // namespace

OpenRequestChannel::OpenRequestChannel(const std::filesystem::path &folder, QObject *parent)
    : QObject(parent), m_Folder(folder),
      m_Lock(std::make_unique<QLockFile>(QString::fromStdString((folder / "folivo.lock").string()))) {
    // Held for the life of the serving instance: only a lock whose process is gone is stale.
    m_Lock->setStaleLockTime(0);
}

OpenRequestChannel::~OpenRequestChannel() {
    if (m_Server)
        m_Server->close();
}

void OpenRequestChannel::StopServing() {
    if (!m_Server)
        return;
    m_Server->close();
    delete m_Server;
    m_Server = nullptr;
    m_Lock->unlock();
}

OpenRequestChannel::Role OpenRequestChannel::Start(const std::vector<std::filesystem::path> &files) {
    std::vector<std::filesystem::path> paths, refused;
    for (const std::filesystem::path &file : files) {
        if (const std::optional<std::filesystem::path> path = HandedOverPath(file))
            paths.push_back(*path);
        else
            refused.push_back(file);
    }
    const std::optional<QByteArray> message = EncodeOpenRequest(paths);
    QDeadlineTimer deadline(kHandOverMilliseconds);
    while (true) {
        if (m_Lock->tryLock(0))
            return Serve() ? Role::Serving : Role::Alone;
        // Another instance serves, or is about to.
        if (!message)
            return Role::Alone;
        // No request at all: an empty one would bring the viewer forward.
        if (paths.empty() && !files.empty()) {
            m_Refused = refused;
            return Role::Refused;
        }
        if (HandOver(*message)) {
            m_Refused = refused;
            return Role::HandedOver;
        }
        if (deadline.hasExpired())
            return Role::Alone;
        QThread::msleep(50);
    }
}

bool OpenRequestChannel::Serve() {
    const QString path = QString::fromStdString(socketPath().string());
    // A socket left by an instance that crashed.
    QLocalServer::removeServer(path);
    m_Server = new QLocalServer(this);
    m_Server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_Server->listen(path)) {
        delete m_Server;
        m_Server = nullptr;
        m_Lock->unlock();
        return false;
    }
    connect(m_Server, &QLocalServer::newConnection, this, &OpenRequestChannel::Accept);
    return true;
}

bool OpenRequestChannel::HandOver(const QByteArray &message) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath().string()));
    if (!socket.waitForConnected(1000) || !PeerIsSameUser(socket.socketDescriptor()))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(kReceiveMilliseconds))
        return false;
    char answer = 0;
    return socket.waitForReadyRead(kReceiveMilliseconds) && socket.read(&answer, 1) == 1 &&
           answer == kAccepted;
}

void OpenRequestChannel::Accept() {
    while (QLocalSocket *socket = m_Server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // A sender that does not finish in time is dropped.
        QTimer::singleShot(kReceiveMilliseconds, socket, &QLocalSocket::abort);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { Read(socket, *buffer); });
    }
}

void OpenRequestChannel::Read(QLocalSocket *socket, QByteArray &buffer) {
    buffer.append(socket->read(kOpenRequestHeaderBytes + kMaxOpenRequestBytes + 1 - buffer.size()));
    if (buffer.size() < kOpenRequestHeaderBytes)
        return;
    const std::optional<uint32_t> length = OpenRequestLength(buffer);
    if (!length || buffer.size() > kOpenRequestHeaderBytes + qsizetype(*length)) {
        socket->abort();
        return;
    }
    if (buffer.size() < kOpenRequestHeaderBytes + qsizetype(*length))
        return;
    const std::optional<OpenRequestFiles> files = DecodeOpenRequest(buffer);
    if (!files) {
        socket->abort();
        return;
    }
    socket->write(&kAccepted, 1);
    socket->disconnectFromServer();
    emit openRequested(*files);
}
