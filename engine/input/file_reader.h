// SPDX-License-Identifier: MIT
// A read-only file with a buffer of its own, so that header words, single search bytes and frame
// data cost a memory copy rather than a system call each. Reads can be limited to an end offset
// (the start of a trailing tag), and bytes ahead of the position can be looked at without moving it.
#pragma once

#include <cstdint>
#include <vector>

namespace q2 {

class FileReader {
public:
    static constexpr int32_t BufferSize = 64 * 1024;

    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    bool Open(const char *path); // false when the file cannot be opened
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    uint64_t Size() const { return size_; }
    uint64_t Position() const { return position_; }
    // Reads stop at this offset (default: the file size).
    void SetEnd(uint64_t end) { end_ = end < size_ ? end : size_; }
    uint64_t End() const { return end_; }
    uint64_t Remaining() const { return position_ < end_ ? end_ - position_ : 0; }

    // Moves the position; false (position unchanged) beyond the end of the file.
    bool Seek(uint64_t offset);
    // Reads up to n bytes at the position and advances past them; returns the count read
    // (less than n only at the end or on a read error).
    int32_t Read(void *out, int32_t n);
    // One byte, or -1 at the end.
    int32_t ReadByte() {
        if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_ && position_ < end_)
            return buffer_[position_++ - bufferStart_];
        return ReadByteSlow();
    }
    // Moves the position to the next byte equal to `value`, looking at most `limit` bytes and not
    // past the end (where it stops when the value is not there); returns the bytes passed over.
    uint64_t SkipTo(uint8_t value, uint64_t limit);
    // Copies up to n bytes from position + ahead without moving; returns the count copied.
    int32_t Peek(uint64_t ahead, void *out, int32_t n) { return PeekAt(position_ + ahead, out, n); }
    // The same at an absolute offset (still limited by the end, at most BufferSize bytes).
    int32_t PeekAt(uint64_t offset, void *out, int32_t n);
    // Reads bytes at an absolute offset, ignoring the end limit and leaving the position alone
    // (for the trailing tag).
    int32_t ReadAt(uint64_t offset, void *out, int32_t n);

private:
    int32_t ReadByteSlow();
    // Makes [offset, offset + n) lie in the buffer as far as the file allows; returns the
    // number of those bytes now buffered.
    int32_t Fill(uint64_t offset, int32_t n);

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t end_ = 0;
    uint64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
    int32_t bufferLength_ = 0;
};

} // namespace q2
