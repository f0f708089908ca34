// SPDX-License-Identifier: MIT
#include "songlist/song_file_problem.h"

#include "util/native_path.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

// Looks at the file's type with stat before opening it, so a FIFO or device is turned away
// unopened; the first check that fails decides the state and the words.
SongFileCheck CheckSongFile(const QString &path, QFile *file) {
    // By the name's own bytes, which a song named in Big5 or Latin-1 needs.
    SongFileCheck check;
    const QByteArray name = NativePath(path);
    struct stat facts {};
    if (::stat(name.constData(), &facts) != 0) {
        check.state = SongFileState::Missing;
        check.problem = QCoreApplication::translate("SongFacts", "找不到檔案");
        return check;
    }
    if (!S_ISREG(facts.st_mode)) {
        check.state = SongFileState::NotRegular;
        check.problem = QCoreApplication::translate("SongFacts", "不是一般檔案");
        return check;
    }
    // Without a caller's QFile the local one takes the descriptor and closes it on return, so the
    // open serves only as a test.
    QFile own;
    QFile &opened = file ? *file : own;
    // The name may come to mean a FIFO after the stat; with O_NONBLOCK a read-only open of one
    // returns at once instead of waiting for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 || !opened.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        check.state = SongFileState::Unreadable;
        check.problem =
            QCoreApplication::translate("SongFacts", "無法讀取: %1")
                .arg(fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : opened.errorString());
        if (fd >= 0 && !opened.isOpen()) ::close(fd);
    }
    return check;
}

QString SongFileProblem(const QString &path) {
    // Passes no QFile, so nothing stays open and the answer holds only for the moment of the call.
    return CheckSongFile(path).problem;
}

} // namespace kestrel
