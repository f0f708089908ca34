// SPDX-License-Identifier: MIT
#include "output/riff_wave_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "common/hidden_names.h"

namespace q2 {

namespace {

void PutTag(uint8_t *at, const char (&tag)[5]) {
    std::memcpy(at, tag, 4);
}

void PutLe16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t *at, uint32_t value) {
    PutLe16(at, value);
    PutLe16(at + 2, value >> 16);
}

// Bytes of the RIFF chunk's contents besides the data: "WAVE", the "fmt " chunk and the
// "data" chunk's header.
constexpr uint32_t kRiffOverhead = 4 + 8 + kWaveFormatChunkBytes + 8;
static_assert(uint64_t{kRiffOverhead} + kMaxWaveDataBytes <= std::numeric_limits<uint32_t>::max() &&
                  uint64_t{kRiffOverhead} + kMaxWaveDataBytes + 2 > std::numeric_limits<uint32_t>::max(),
              "the largest even data length whose RIFF size fits 32 bits");
static_assert(kMaxWaveDataBytes % 4 == 0, "whole sample frames of every format");

// Temporary names tried per file: others are there only when processes of the same number
// (from other machines sharing the folder, or long gone) left them.
constexpr int kMostTemporaryAttempts = 100;

std::atomic<uint32_t> TestDataLimit{0};

uint32_t RiffSize(uint32_t dataLength) {
    return kRiffOverhead + dataLength + (dataLength & 1);
}

// Writes every byte, at the file position (offset < 0) or at `offset`, going on after
// interrupted and short writes.
bool WriteAll(int fd, const uint8_t *bytes, size_t length, off_t offset = -1) {
    while (length > 0) {
        const ssize_t written = offset < 0 ? ::write(fd, bytes, length) : ::pwrite(fd, bytes, length, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
        if (offset >= 0) offset += written;
    }
    return true;
}

// What has the name may give way to a finished file: nothing, a regular file, or a link (the
// rename replaces the link itself) that leads to a regular file or nowhere. A FIFO, a device or
// a socket there is someone's channel rather than an earlier conversion, and a link to one says
// the same of its target; a rename would put a regular file in its place.
bool NameMayBeReplaced(const char *path) {
    struct stat entry {};
    if (::lstat(path, &entry) != 0) return errno == ENOENT;
    if (S_ISREG(entry.st_mode)) return true;
    if (!S_ISLNK(entry.st_mode)) return false;
    struct stat target {};
    if (::stat(path, &target) != 0) return errno == ENOENT;
    return S_ISREG(target.st_mode);
}

} // namespace

uint32_t WaveDataLimit(const PcmFormat &format) {
    const uint32_t frameBytes = std::max<uint32_t>(
        1, static_cast<uint32_t>(std::max(format.Channels, 1) * std::max(format.BitsPerSample, 8) / 8));
    const uint32_t testLimit = TestDataLimit.load();
    const uint32_t limit = testLimit != 0 && testLimit < kMaxWaveDataBytes ? testLimit : kMaxWaveDataBytes;
    return limit - limit % frameBytes;
}

void SetWaveDataLimitForTests(uint32_t bytes) {
    TestDataLimit.store(bytes);
}

std::string TemporaryWaveName(const std::string &path, long pid, int attempt, size_t nameMax) {
    std::string suffix(".");
    suffix.append(std::to_string(pid));
    if (attempt > 1) suffix.append("-").append(std::to_string(attempt));
    suffix.append(".part");
    return HiddenNameBeside(path, suffix, nameMax);
}

std::array<uint8_t, kWaveHeaderBytes> BuildWaveHeader(const PcmFormat &format, uint32_t dataLength) {
    const auto channels = static_cast<uint32_t>(format.Channels);
    const auto bits = static_cast<uint32_t>(format.BitsPerSample);
    const auto rate = static_cast<uint32_t>(format.Rate);
    std::array<uint8_t, kWaveHeaderBytes> header{};
    uint8_t *h = header.data();
    PutTag(h + 0, "RIFF");
    PutLe32(h + 4, RiffSize(dataLength));
    PutTag(h + 8, "WAVE");
    PutTag(h + 12, "fmt ");
    PutLe32(h + 16, kWaveFormatChunkBytes);
    PutLe16(h + 20, 1); // PCM
    PutLe16(h + 22, channels);
    PutLe32(h + 24, rate);
    PutLe32(h + 28, (channels * bits * rate) >> 3);
    PutLe16(h + 32, (channels * bits) / 8);
    PutLe16(h + 34, bits);
    PutLe16(h + 36, 0); // no extra format bytes
    PutTag(h + 38, "data");
    PutLe32(h + 42, dataLength);
    return header;
}

RiffWaveWriter::RiffWaveWriter(int fd, std::string targetPath, std::string temporaryPath, uint32_t limit)
    : fd_(fd), targetPath_(std::move(targetPath)), temporaryPath_(std::move(temporaryPath)), limit_(limit) {}

std::unique_ptr<RiffWaveWriter> RiffWaveWriter::Create(const char *path, const PcmFormat &format) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    const std::string target(path);
    if (target.back() == '/') return nullptr; // a folder, not a file name
    // Refused now, not after the whole conversion (a folder could never be replaced either).
    if (!NameMayBeReplaced(path)) return nullptr;

    const size_t slash = target.find_last_of('/');
    const size_t nameMax = LongestNameBeside(target);
    // A name the folder cannot hold could never be put in place.
    if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > nameMax) return nullptr;

    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!buffer) return nullptr;
    std::string temporary;
    int fd = -1;
    for (int attempt = 1; attempt <= kMostTemporaryAttempts && fd < 0; ++attempt) {
        temporary = TemporaryWaveName(target, static_cast<long>(::getpid()), attempt, nameMax);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return nullptr;
    }
    if (fd < 0) return nullptr;
    std::unique_ptr<RiffWaveWriter> writer(new (std::nothrow)
                                               RiffWaveWriter(fd, target, temporary, WaveDataLimit(format)));
    if (!writer) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    writer->buffer_ = std::move(buffer);
    // Both sizes stay 0 until Finish: a file cut short reads as empty, not as garbage.
    auto header = BuildWaveHeader(format, 0);
    PutLe32(header.data() + 4, 0);
    if (!WriteAll(fd, header.data(), header.size())) return nullptr; // the writer removes its file
    return writer;
}

RiffWaveWriter::~RiffWaveWriter() {
    Abandon();
}

void RiffWaveWriter::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    failed_ = true;
}

bool RiffWaveWriter::FlushBuffer() {
    if (buffered_ == 0) return true;
    const bool ok = WriteAll(fd_, buffer_.get(), buffered_);
    buffered_ = 0;
    return ok;
}

bool RiffWaveWriter::Append(const void *bytes, size_t length) {
    if (failed_ || fd_ < 0) return false;
    if (length > limit_ - dataLength_) {
        length = limit_ - dataLength_;
        limitReached_ = true;
    }
    const auto *from = static_cast<const uint8_t *>(bytes);
    size_t left = length;
    while (left > 0) {
        if (buffered_ == kBufferBytes && !FlushBuffer()) {
            failed_ = true;
            return false;
        }
        const size_t chunk = std::min(left, kBufferBytes - buffered_);
        std::memcpy(buffer_.get() + buffered_, from, chunk);
        buffered_ += chunk;
        from += chunk;
        left -= chunk;
    }
    dataLength_ += static_cast<uint32_t>(length);
    return true;
}

// Everything but the rename: the data, the pad byte, both sizes, and the file closed.
bool RiffWaveWriter::CompleteFile() {
    if (!FlushBuffer() || failed_) return false;
    if ((dataLength_ & 1) != 0) {
        const uint8_t pad = 0;
        if (!WriteAll(fd_, &pad, 1)) return false;
    }
    uint8_t size[4];
    PutLe32(size, RiffSize(dataLength_));
    if (!WriteAll(fd_, size, 4, 4)) return false;
    PutLe32(size, dataLength_);
    if (!WriteAll(fd_, size, 4, 42)) return false;
    // Not synced before the rename: a batch of songs would wait for the disk after each one,
    // and the file systems in use order a replacing rename after the data themselves.
    // close reports late write errors of some file systems (NFS, full quotas).
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0;
}

bool RiffWaveWriter::CountWrittenBeyond(uint64_t length) {
    if (fd_ < 0 || failed_ || length > limit_ - dataLength_) return false;
    if (!FlushBuffer()) return false;
    if (::lseek(fd_, static_cast<off_t>(length), SEEK_CUR) < 0) {
        failed_ = true;
        return false;
    }
    dataLength_ += static_cast<uint32_t>(length);
    return true;
}

bool RiffWaveWriter::WriteAt(uint64_t fileOffset, const void *bytes, size_t length) const {
    return fd_ >= 0 && !failed_ &&
           WriteAll(fd_, static_cast<const uint8_t *>(bytes), length, static_cast<off_t>(fileOffset));
}

bool RiffWaveWriter::Finish() {
    if (fd_ < 0) return false;
    // The name is looked at again: a FIFO or device may have been put there while the file was written.
    if (!CompleteFile() || !NameMayBeReplaced(targetPath_.c_str()) ||
        ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        Abandon();
        return false;
    }
    temporaryPath_.clear(); // it is the target now
    failed_ = true;         // nothing more is taken
    return true;
}

} // namespace q2
