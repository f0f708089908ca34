// SPDX-License-Identifier: MIT
#include "util/xfunc1.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Removes a single separator: "/a/" becomes "/a", but "/" becomes empty, so callers that may meet
// the root have to handle it themselves.
QString StripBackslash(const QString &path) {
    if (path.endsWith(QLatin1Char('/'))) return path.left(path.size() - 1);
    return path;
}

bool FolderExists(const QString &path) {
    if (path.isEmpty()) return false;
    // The root keeps its separator: without it the path would be empty.
    const QString tested = path == QLatin1String("/") ? path : StripBackslash(path);
    if (tested.isEmpty()) return false;
    const QFileInfo info(tested);
    return info.exists() && info.isDir();
}

QString WindowsFolder() {
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative value.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QLatin1String("/.config");
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString ZeroPadded(int width, const QString &text) {
    // Longer text is never cut: with width 3, "7" becomes "007" and "1234" stays.
    if (text.size() >= width) return text;
    return QString(width - text.size(), QLatin1Char('0')) + text;
}

// An empty file name gives the folder with its trailing "/", which WriteSettings uses. An empty
// folder gives a name in the root.
QString JoinPath(const QString &folder, const QString &fileName) {
    if (folder.endsWith(QLatin1Char('/'))) return folder + fileName;
    return folder + QLatin1Char('/') + fileName;
}

QString ExpandHomeFolder(const QString &typed) {
    if (typed == QLatin1String("~")) return QDir::homePath();
    // Only the user's own home is expanded: "~/Music" is, "~name/Music" comes back unchanged.
    if (typed.startsWith(QLatin1String("~/"))) return JoinPath(QDir::homePath(), typed.mid(2));
    return typed;
}

// Creating a file answers for permissions and read-only file systems alike, which mode bits alone
// would not.
bool FolderWritable(const QString &folder) {
    const QByteArray probe = QFile::encodeName(JoinPath(folder, QLatin1String(kWritableProbeName)));
    int fd;
    do {
        // A link of the probe's name is not followed: it would truncate the file it points to.
        fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QStringList MountedVolumes() {
    QStringList volumes{QStringLiteral("/")};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        // The root is already in the list, and a folder mounted over more than once is reported
        // several times but listed once.
        if (root.isEmpty() || root == QLatin1String("/") || volumes.contains(root)) continue;
        volumes.append(StripBackslash(root));
    }
    // Sorting starts after the first entry so that "/" stays at the head.
    std::sort(volumes.begin() + 1, volumes.end());
    return volumes;
}

bool IsVolumeRoot(const QString &path) {
    if (path == QLatin1String("/")) return true;
    // The list holds roots without a trailing "/", so "/mnt/usb/" has to be stripped to match
    // "/mnt/usb". The volumes are enumerated anew at each call that gets this far.
    const QString stripped = StripBackslash(path);
    return !stripped.isEmpty() && MountedVolumes().contains(stripped);
}
