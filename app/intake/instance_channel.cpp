// SPDX-License-Identifier: MIT
#include "instance_channel.h"

#include "util/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel::intake {

namespace {

constexpr quint32 kMagic = 0x4b535431; // "KST1"
constexpr quint32 kVersion = 1;
constexpr char kAccepted = 'A';
// More than any argument list a desktop can pass: a count or length beyond it is not a Kestrel's.
constexpr qsizetype kMaximumMessage = 64 * 1024 * 1024;

} // namespace

namespace {

// A folder of this user that no one else can enter, list or write (links not followed).
bool IsPrivateFolder(const QString &folder) {
    struct stat facts {};
    return ::lstat(QFile::encodeName(folder).constData(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == ::getuid() && (facts.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

QString InstanceSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime))
        return QDir(runtime).filePath(QStringLiteral("kestrel-%1.socket").arg(::getuid()));
    // The temporary folder is shared: the socket goes into a folder of its own, which mkdir makes
    // closed to others, and which is used only if it is still this user's and closed.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("kestrel-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    if (!IsPrivateFolder(folder)) return QString();
    return QDir(folder).filePath(QStringLiteral("kestrel.socket"));
}

bool PeerIsThisUser(qintptr socketDescriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return socketDescriptor >= 0 &&
           ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

QByteArray EncodeHandOver(const QStringList &paths) {
    QByteArray message;
    const auto put = [&message](quint32 value) {
        const quint32 big = qToBigEndian(value);
        message.append(reinterpret_cast<const char *>(&big), sizeof big);
    };
    put(kMagic);
    put(kVersion);
    put(quint32(paths.size()));
    for (const QString &path : paths) {
        const QByteArray bytes = NativePath(path);
        put(quint32(bytes.size()));
        message.append(bytes);
    }
    return message;
}

// Read by hand rather than with QDataStream's containers, which reserve whatever count the
// bytes claim before checking that the data is there.
bool DecodeHandOver(QByteArray &buffer, QStringList &paths, bool &malformed) {
    malformed = false;
    qsizetype at = 0;
    const auto get = [&](quint32 &value) {
        if (buffer.size() - at < qsizetype(sizeof value)) return false;
        value = qFromBigEndian<quint32>(buffer.constData() + at);
        at += sizeof value;
        return true;
    };
    quint32 magic = 0, version = 0, count = 0;
    if (!get(magic)) return false;
    if (magic != kMagic) {
        malformed = true;
        return false;
    }
    if (!get(version) || !get(count)) return false;
    // Each path takes at least its length field.
    if (version != kVersion || count > kMaximumMessage / sizeof(quint32)) {
        malformed = true;
        return false;
    }
    QStringList read;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        if (!get(length)) return false;
        if (length > kMaximumMessage) {
            malformed = true;
            return false;
        }
        if (buffer.size() - at < qsizetype(length)) return false;
        read << PathFromNative(QByteArray(buffer.constData() + at, length));
        at += length;
    }
    paths = read;
    buffer.remove(0, at);
    return true;
}

HandOverResult HandOver(const QString &socketPath, const QStringList &paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return HandOverResult::NoWindow;
    if (!PeerIsThisUser(socket.socketDescriptor())) return HandOverResult::Foreign;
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
        if (probe.waitForConnected(1000) && PeerIsThisUser(probe.socketDescriptor())) return false;
    }
    // What remains is a socket file a program that ended abnormally left behind, or another
    // user's, which is not to be served.
    QLocalServer::removeServer(socketPath);
    return server_.listen(socketPath);
}

void InstanceChannel::Accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
