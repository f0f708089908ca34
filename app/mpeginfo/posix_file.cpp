// SPDX-License-Identifier: MIT
#include "mpeginfo/posix_file.h"

#include "util/native_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrel {

// Wraps one file descriptor in positioned reads and writes, with a block cache for byte-wise
// scanning on top. Opening, writing, truncating, flushing and closing return an errno value, while
// reads throw an error carrying the code and the path. BlockReader loads its blocks through
// PosixFile::ReadAt, so those errors pass through it too.
InspectorIoError::InspectorIoError(int code, const QString &fileName)
    : std::runtime_error((fileName + QStringLiteral(": ") + SystemErrorText(code)).toStdString()),
      code_(code) {}

QString SystemErrorText(int code) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

int PosixFile::Open(const QString &path, bool forWriting) {
    Close();
    path_ = path;
    const int flags = (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    fd_ = ::open(NativePath(path).constData(), flags);
    if (fd_ < 0) return errno;
    // Size() and IsRegular() answer from this one fstat, so a later write or Truncate does not
    // change them.
    if (::fstat(fd_, &status_) != 0) {
        // Close may overwrite errno, so the fstat error is saved first.
        const int code = errno;
        Close();
        return code;
    }
    return 0;
}

int PosixFile::Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

QByteArray PosixFile::ReadAt(int64_t offset, int64_t size) const {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw InspectorIoError(errno, path_);
        }
        // End of file: 100 bytes wanted at offset 950 of a 1000-byte file leave done at 50, and
        // the full-size buffer is trimmed to that.
        if (n == 0) break;
        done += n;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

int PosixFile::WriteAt(int64_t offset, const QByteArray &bytes) const {
    int64_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that makes no progress would loop for ever, so it counts as an error.
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

int PosixFile::Truncate(int64_t length) const {
    return ::ftruncate(fd_, length) == 0 ? 0 : errno;
}

int PosixFile::Flush() const {
    return ::fsync(fd_) == 0 ? 0 : errno;
}

uint8_t BlockReader::ByteAt(int64_t offset) {
    if (blockStart_ < 0 || offset < blockStart_ || offset >= blockStart_ + block_.size()) {
        // The block starts at the missed offset itself: a forward scan loads once per 65536 bytes,
        // a step back before the block loads again.
        blockStart_ = offset;
        block_ = file_.ReadAt(offset, kBlockSize);
        if (block_.isEmpty()) throw InspectorIoError(EIO, file_.Path()); // the file shrank under us
    }
    return static_cast<uint8_t>(block_[static_cast<qsizetype>(offset - blockStart_)]);
}

int32_t BlockReader::ReadAt(int64_t offset, uint8_t *to, int32_t count) const {
    const QByteArray bytes = file_.ReadAt(offset, count);
    std::memcpy(to, bytes.constData(), static_cast<size_t>(bytes.size()));
    return static_cast<int32_t>(bytes.size());
}

// Going through ByteAt lets a word straddle two blocks; FF FB 90 64 gives 0xFFFB9064.
uint32_t BlockReader::WordAt(int64_t offset) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 8) | ByteAt(offset + i);
    return word;
}

} // namespace kestrel
