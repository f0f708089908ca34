#include "instance_channel.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <memory>

#include <unistd.h>

namespace kestrel::intake {

namespace {

constexpr quint32 kMagic = 0x4b535431; // "KST1"
constexpr quint32 kVersion = 1;
constexpr char kAccepted = 'A';
// More than any argument list a desktop can pass: beyond it the sender is not a Kestrel.
constexpr qsizetype kMaximumMessage = 64 * 1024 * 1024;

QDataStream::Version StreamVersion() {
    return QDataStream::Qt_6_0;
}

} // namespace

QString InstanceSocketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("kestrel-%1.socket").arg(getuid()));
}

QByteArray EncodeHandOver(const QStringList &paths) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(StreamVersion());
    out << kMagic << kVersion << paths;
    return message;
}

bool DecodeHandOver(QByteArray &buffer, QStringList &paths, bool &malformed) {
    malformed = false;
    QDataStream in(buffer);
    in.setVersion(StreamVersion());
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (in.status() == QDataStream::ReadPastEnd) return false;
    if (magic != kMagic || version != kVersion) {
        malformed = true;
        return false;
    }
    QStringList read;
    in >> read;
    if (in.status() == QDataStream::ReadPastEnd) {
        malformed = buffer.size() > kMaximumMessage;
        return false;
    }
    if (in.status() != QDataStream::Ok) {
        malformed = true;
        return false;
    }
    paths = read;
    buffer.remove(0, qsizetype(in.device()->pos()));
    return true;
}

HandOverResult HandOver(const QString &socketPath, const QStringList &paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return HandOverResult::NoWindow;
    socket.write(EncodeHandOver(paths));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return HandOverResult::NoAnswer;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs)) return HandOverResult::NoAnswer;
    char answer = 0;
    socket.getChar(&answer);
    return answer == kAccepted ? HandOverResult::Delivered : HandOverResult::NoAnswer;
}

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent) {
    // Only this user may hand songs to the window.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::Accept);
}

InstanceChannel::~InstanceChannel() {
    server_.close(); // removes the socket file, so the next start finds no window
}

bool InstanceChannel::Listen(const QString &socketPath) {
    // Asked first: with access options the server makes its socket aside and renames it into
    // place, which would take the name from a window that still listens there.
    {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(1000)) return false;
    }
    // What remains is a socket file a program that ended abnormally left behind.
    QLocalServer::removeServer(socketPath);
    return server_.listen(socketPath);
}

void InstanceChannel::Accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            QStringList paths;
            bool malformed = false;
            if (DecodeHandOver(*buffer, paths, malformed)) {
                socket->putChar(kAccepted);
                socket->flush();
                socket->disconnectFromServer();
                emit pathsReceived(paths);
            } else if (malformed) {
                socket->abort();
            }
        });
    }
}

} // namespace kestrel::intake
