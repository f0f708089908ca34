// SPDX-License-Identifier: MIT
#include "util/replace_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes new contents to a temporary file in the target's own folder, since rename cannot cross
// file systems, and then renames it. `ok` carries the first failure forward, so later steps are
// skipped except the close and the removal of the temporary file. WriteWhole resumes after partial
// writes, and ModeForNewFile supplies the permissions when there is no old file to copy them from.
bool WriteWhole(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// mkostemp creates files as 0600, so a new file needs its ordinary mode worked out: a umask of 022
// gives 0644.
mode_t ModeForNewFile() {
    // The process's umask can only be read by setting it; Kestrel sets it nowhere else.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ReplaceFileContents(const QString &fileName, const QByteArray &bytes) {
    QString target = fileName;
    const QFileInfo link(fileName);
    if (link.isSymLink()) target = link.symLinkTarget();
    const QFileInfo info(target);
    const QByteArray targetName = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");

    struct stat existing;
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // Renaming over a device or pipe would replace it with a plain file.
    if (exists && !S_ISREG(existing.st_mode)) return false;

    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, exists ? (existing.st_mode & 07777) : ModeForNewFile()) == 0;
    if (ok && exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)!::fchown(fd, existing.st_uid, existing.st_gid); // best effort, as the owner's file
    ok = ok && WriteWhole(fd, bytes) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.constData(), targetName.constData()) == 0;
    if (!ok) ::unlink(temporary.constData());
    return ok;
}
