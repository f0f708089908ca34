// SPDX-License-Identifier: MIT
// One Kestrel window per user: a later start hands its arguments to the running window through a
// local socket instead of opening a window of its own.
//
// The exchange: the later start connects and sends a magic number, a version, the number of
// paths and each absolute path as UTF-8 after its length (32-bit big-endian numbers); the running
// window answers one byte once it has taken them. A
// socket file left behind by a program that ended without removing it is found dead (nothing
// accepts the connection) and replaced.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kestrel::intake {

// The socket of this user: in XDG_RUNTIME_DIR when that folder exists, else in the temporary
// folder, named after the user's id.
QString InstanceSocketPath();

// The message a later start sends, and its reading; Decode takes a whole message from the front
// of `buffer` and returns true, or returns false with `buffer` unchanged while it is incomplete.
// `malformed` is set when the bytes can never become a message.
QByteArray EncodeHandOver(const QStringList &paths);
bool DecodeHandOver(QByteArray &buffer, QStringList &paths, bool &malformed);

enum class HandOverResult {
    Delivered, // a running window took the paths
    NoWindow,  // nothing listens (no socket, or a dead one)
    NoAnswer,  // something accepted the connection but did not confirm in time
};
// Hands `paths` to the window listening on `socketPath`.
HandOverResult HandOver(const QString &socketPath, const QStringList &paths, int timeoutMs = 5000);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens on `socketPath`, replacing a dead socket file; false when another window listens
    // there or the socket cannot be made (Error() says why).
    bool Listen(const QString &socketPath);
    QString Error() const { return server_.errorString(); }

signals:
    // A later start handed over these paths.
    void pathsReceived(const QStringList &paths);

private:
    void Accept();

    QLocalServer server_;
};

} // namespace kestrel::intake
