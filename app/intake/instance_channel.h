// SPDX-License-Identifier: MIT
// One Kestrel window per user: a later start hands its arguments to the running window through a
// local socket instead of opening a window of its own.
//
// The exchange: the later start connects and sends a magic number, a version, the number of
// paths and each absolute path as its bytes (UTF-8 for text) after its length (32-bit big-endian numbers);
// the running window answers one byte once it has taken them. A socket file left behind by a program that
// ended without removing it is found dead (nothing accepts the connection) and replaced.
//
// The paths say what the user is working on, and a window that takes them opens and reads those
// files: both ends make sure the other is a process of the same user (the kernel's word for the
// peer, SO_PEERCRED) before anything passes, and the socket lies in a folder only the user can
// reach, so that another user can neither take the name first nor listen in.
#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kestrel::intake {

// The socket of this user: in XDG_RUNTIME_DIR when that folder is the user's own and closed to
// everyone else, else in the folder "kestrel-UID" of the temporary folder, made closed to others
// when missing. Empty when neither is private (another user made the folder first): a start then
// opens its own window and hands nothing over.
QString InstanceSocketPath();

// Whether the process at the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr socketDescriptor);

// The message a later start sends, and its reading; Decode takes a whole message from the front
// of `buffer` and returns true, or returns false with `buffer` unchanged while it is incomplete.
// `malformed` is set when the bytes can never become a message.
QByteArray EncodeHandOver(const QStringList &paths);
bool DecodeHandOver(QByteArray &buffer, QStringList &paths, bool &malformed);

enum class HandOverResult {
    Delivered, // a running window took the paths
    NoWindow,  // nothing listens (no socket, or a dead one)
    NoAnswer,  // something accepted the connection but did not confirm in time
    Foreign,   // another user's process listens there: it was told nothing
};
// Hands `paths` to the window listening on `socketPath`.
HandOverResult HandOver(const QString &socketPath, const QStringList &paths, int timeoutMs = 5000);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens on `socketPath`, replacing a dead socket file or one another user listens on;
    // false when another window of this user listens there or the socket cannot be made (Error()
    // says why). Connections from other users are closed unread.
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
