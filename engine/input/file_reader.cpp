// SPDX-License-Identifier: MIT
#include "input/file_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace q2 {

// Serves byte reads of a regular file from one window of up to BufferSize bytes, holding the file
// from bufferStart_ on. Read, PeekAt and SkipTo limit their range and then call Fill, which loads
// the window and is the only code that slides it. position_ is separate from the window, so a peek
// may reload the buffer without moving the reader. ReadAt goes round the window with its own
// pread, leaving both untouched. Loads pass explicit offsets, so the descriptor's own file offset
// plays no part.
FileReader::~FileReader() {
    Close();
}

bool FileReader::Open(const char *path) {
    Close();
    if (!path) return false;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; only a
    // regular file is kept, and reads from one never block anyway.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Members are set only once every check has passed, so a failed Open leaves the reader closed
    // with all sizes zero.
    fd_ = fd;
    size_ = uint64_t(info.st_size);
    end_ = size_;
    position_ = 0;
    buffer_.resize(BufferSize);
    bufferStart_ = 0;
    bufferLength_ = 0;
    return true;
}

void FileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = end_ = position_ = 0;
    bufferStart_ = 0;
    bufferLength_ = 0;
}

bool FileReader::Seek(uint64_t offset) {
    // Checked against the file size, not end_: a position between the two is accepted, and
    // Remaining then gives 0.
    if (fd_ < 0 || offset > size_) return false;
    position_ = offset;
    return true;
}

int32_t FileReader::Fill(uint64_t offset, int32_t n) {
    if (fd_ < 0 || n <= 0) return 0;
    // A hit costs no system call. Fill knows nothing of end_; its callers apply that limit.
    if (offset >= bufferStart_ && offset + n <= bufferStart_ + bufferLength_) return n;
    if (offset >= size_) return 0;
    // Keep what is already buffered from `offset` on, and read the rest behind it.
    int32_t kept = 0;
    if (offset >= bufferStart_ && offset < bufferStart_ + bufferLength_) {
        // With 65536 bytes buffered from offset 0, a request at 65000 keeps 536 bytes, moves them
        // to the front and leaves room for 65000 more. The ranges can overlap, hence memmove, and
        // bufferStart_ must still hold its old value here.
        kept = int32_t(bufferStart_ + bufferLength_ - offset);
        std::memmove(buffer_.data(), buffer_.data() + (offset - bufferStart_), size_t(kept));
    }
    bufferStart_ = offset;
    bufferLength_ = kept;
    // Reads on until the buffer is full, not just to n, so that the small reads that follow are
    // hits.
    while (bufferLength_ < BufferSize && bufferStart_ + bufferLength_ < size_) {
        const ssize_t got = ::pread(fd_, buffer_.data() + bufferLength_, size_t(BufferSize - bufferLength_),
                                    off_t(bufferStart_ + bufferLength_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // a read error ends the data as the end of the file would
        bufferLength_ += int32_t(got);
    }
    // n must not exceed BufferSize, or the result falls short even in mid-file.
    return bufferLength_ < n ? bufferLength_ : n;
}

int32_t FileReader::Read(void *out, int32_t n) {
    if (n <= 0) return 0;
    const uint64_t remaining = Remaining();
    if (uint64_t(n) > remaining) n = int32_t(remaining);
    auto *dest = static_cast<uint8_t *>(out);
    int32_t done = 0;
    while (done < n) {
        const int32_t want = n - done < BufferSize ? n - done : BufferSize;
        const int32_t got = Fill(position_, want);
        if (got <= 0) break;
        std::memcpy(dest + done, buffer_.data() + (position_ - bufferStart_), size_t(got));
        position_ += uint64_t(got);
        done += got;
        // A short fill means the file ended or a read failed, so another try is pointless.
        if (got < want) break;
    }
    return done;
}

int32_t FileReader::ReadByteSlow() {
    uint8_t byte;
    return Read(&byte, 1) == 1 ? byte : -1;
}

uint64_t FileReader::SkipTo(uint8_t value, uint64_t limit) {
    const uint64_t start = position_;
    const uint64_t stop = end_ - position_ < limit ? end_ : position_ + limit;
    while (position_ < stop) {
        const uint64_t want =
            stop - position_ < uint64_t(BufferSize) ? stop - position_ : uint64_t(BufferSize);
        const int32_t got = Fill(position_, int32_t(want));
        if (got <= 0) break;
        const uint8_t *from = buffer_.data() + (position_ - bufferStart_);
        const void *found = std::memchr(from, value, size_t(got));
        if (found) {
            position_ += uint64_t(static_cast<const uint8_t *>(found) - from);
            break;
        }
        // The whole chunk was searched without a match; the next one starts right behind it.
        position_ += uint64_t(got);
    }
    return position_ - start;
}

int32_t FileReader::PeekAt(uint64_t at, void *out, int32_t n) {
    // Ruling out at >= end_ first keeps the unsigned subtraction below from wrapping.
    if (n <= 0 || at >= end_) return 0;
    if (uint64_t(n) > end_ - at) n = int32_t(end_ - at);
    if (n > BufferSize) n = BufferSize;
    const int32_t got = Fill(at, n);
    if (got > 0) std::memcpy(out, buffer_.data() + (at - bufferStart_), size_t(got));
    return got;
}

int32_t FileReader::ReadAt(uint64_t offset, void *out, int32_t n) {
    if (fd_ < 0 || n <= 0) return 0;
    int32_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd_, static_cast<uint8_t *>(out) + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += int32_t(got);
    }
    return done;
}

} // namespace q2
