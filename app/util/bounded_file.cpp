// SPDX-License-Identifier: MIT
#include "util/bounded_file.h"
#include "util/native_path.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a whole regular file into memory within a size limit. ReadRegularFile opens the name first
// and then examines the open descriptor, so the checks and the reads concern the same file even if
// the name is given to another meanwhile. The status starts as Failed, which the error paths that
// set none rely on, and Descriptor closes the file on each return after the open.
QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Two copies would close the same number twice, and by then it might belong to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

BoundedRead ReadRegularFile(const QString &fileName, qint64 maxBytes) {
    BoundedRead result;
    const QByteArray name = NativePath(fileName); // a name that is not UTF-8 keeps its bytes
    int fd;
    do {
        // O_NOCTTY keeps a terminal opened by this name from becoming the process's controlling
        // terminal.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Kept at once, as the calls that build the message may change errno.
        const int code = errno;
        result.status = code == ENOENT ? BoundedRead::Missing : BoundedRead::Failed;
        result.error = QCoreApplication::translate("BoundedFile", "無法開啟檔案 %1 (%2)")
                           .arg(ShownPath(fileName), SystemError(code));
        return result;
    }
    const Descriptor file(fd);
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) {
        result.error = QCoreApplication::translate("BoundedFile", "無法讀取檔案 %1 (%2)")
                           .arg(ShownPath(fileName), SystemError(errno));
        return result;
    }
    if (!S_ISREG(facts.st_mode)) {
        result.status = BoundedRead::NotRegular;
        result.error =
            QCoreApplication::translate("BoundedFile", "%1 不是一般檔案 (是資料夾、裝置或管道), 不予讀取.")
                .arg(ShownPath(fileName));
        return result;
    }
    const QString tooLarge = QCoreApplication::translate("BoundedFile", "檔案 %1 超過 %2 MB, 不予讀取.")
                                 .arg(ShownPath(fileName), QString::number(maxBytes / (1024 * 1024)));
    if (facts.st_size > maxBytes) {
        result.status = BoundedRead::TooLarge;
        result.error = tooLarge;
        return result;
    }
    // Regular files do not honour O_NONBLOCK, so the reads below are ordinary ones. One byte more
    // than allowed is asked for, so that a file that grew since fstat is seen to be too large.
    QByteArray bytes(qsizetype(facts.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // A file of 100 bytes gets a buffer of 101: the first read usually fills 100, the next
        // returns 0, and nothing grows. A full buffer means more bytes than fstat reported.
        if (filled == bytes.size()) {
            // The buffer exceeds the limit only at maxBytes + 1, and being full it proves the file
            // too large.
            if (bytes.size() > maxBytes) {
                result.status = BoundedRead::TooLarge;
                result.error = tooLarge;
                return result;
            }
            // Doubling keeps the number of reads low for a growing file; the cap leaves just the
            // one byte over the limit that the check above needs.
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(maxBytes) + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        // A signal interrupted the read before any byte came, so it is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result.error = QCoreApplication::translate("BoundedFile", "無法讀取檔案 %1 (%2)")
                               .arg(ShownPath(fileName), SystemError(errno));
            return result;
        }
        if (got == 0) break;
        filled += got;
    }
    // Drops the uninitialized rest of the buffer, at least the one extra byte.
    bytes.truncate(filled);
    result.status = BoundedRead::Ok;
    result.bytes = std::move(bytes);
    return result;
}
