// SPDX-License-Identifier: MIT
#pragma once
// A file descriptor that is closed on every path, with positioned reads and writes that report
// the system's error code.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <sys/stat.h>

namespace kestrel {

// An input/output error in the middle of an operation on a file that did open.
class InspectorIoError : public std::runtime_error {
public:
    InspectorIoError(int code, const QString &fileName);
    int Code() const { return code_; }

private:
    int code_;
};

// The system's text for an error code, in the user's language where the system has it.
QString SystemErrorText(int code);

class PosixFile {
public:
    PosixFile() = default;
    ~PosixFile() { Close(); }
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    // Returns 0 or the system's error code. Never blocks on a pipe or device.
    int Open(const QString &path, bool forWriting);
    // Returns 0 or the error code of closing (a delayed write error shows up here).
    int Close();

    bool IsOpen() const { return fd_ >= 0; }
    const struct stat &Status() const { return status_; }
    bool IsRegular() const { return S_ISREG(status_.st_mode); }
    int64_t Size() const { return static_cast<int64_t>(status_.st_size); }
    const QString &Path() const { return path_; }

    // Reads up to size bytes at offset (fewer only at the end of the file); throws on error.
    QByteArray ReadAt(int64_t offset, int64_t size) const;
    // Returns 0 or the error code; the bytes may be partly written on error.
    int WriteAt(int64_t offset, const QByteArray &bytes) const;
    int Truncate(int64_t length) const;
    int Flush() const;

private:
    int fd_ = -1;
    struct stat status_ {};
    QString path_;
};

// Byte-wise reads over a file in large blocks, for the frame search.
class BlockReader {
public:
    explicit BlockReader(const PosixFile &file) : file_(file) {}

    uint8_t ByteAt(int64_t offset);
    // The four bytes at offset as a big-endian word; the caller keeps offset + 4 inside the file.
    uint32_t WordAt(int64_t offset);
    // Up to count bytes at offset straight from the file, beside the block (for a pass that reads
    // blocks of its own); fewer only at the end of the file.
    int32_t ReadAt(int64_t offset, uint8_t *to, int32_t count) const;

private:
    static constexpr int64_t kBlockSize = 64 * 1024;
    const PosixFile &file_;
    QByteArray block_;
    int64_t blockStart_ = -1;
};

} // namespace kestrel
