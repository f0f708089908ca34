#include "output/riff_wave_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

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
// Largest data length whose RIFF size (with a pad byte) still fits 32 bits.
constexpr uint32_t kMaxDataLength = std::numeric_limits<uint32_t>::max() - kRiffOverhead - 1;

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

} // namespace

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

RiffWaveWriter::RiffWaveWriter(int fd) : fd_(fd) {}

std::unique_ptr<RiffWaveWriter> RiffWaveWriter::Create(const char *path, const PcmFormat &format) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!buffer) return nullptr;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::unique_ptr<RiffWaveWriter> writer(new (std::nothrow) RiffWaveWriter(fd));
    if (!writer) {
        ::close(fd);
        return nullptr;
    }
    writer->buffer_ = std::move(buffer);
    // Both sizes stay 0 until Finish: a file cut short reads as empty, not as garbage.
    auto header = BuildWaveHeader(format, 0);
    PutLe32(header.data() + 4, 0);
    if (!WriteAll(fd, header.data(), header.size())) return nullptr;
    return writer;
}

RiffWaveWriter::~RiffWaveWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool RiffWaveWriter::FlushBuffer() {
    if (buffered_ == 0) return true;
    const bool ok = WriteAll(fd_, buffer_.get(), buffered_);
    buffered_ = 0;
    return ok;
}

bool RiffWaveWriter::Append(const void *bytes, size_t length) {
    if (failed_ || fd_ < 0) return false;
    if (length > kMaxDataLength - dataLength_) {
        failed_ = true;
        return false;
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

bool RiffWaveWriter::Finish() {
    if (fd_ < 0) return false;
    bool ok = FlushBuffer() && !failed_;
    uint32_t dataLength = dataLength_;
    if (!ok) {
        // After a failed write the file still becomes a readable WAV file of the data that
        // reached it: fixing the sizes overwrites bytes and needs no new space.
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        const off_t landed = end - static_cast<off_t>(kWaveHeaderBytes);
        dataLength = landed > 0 ? static_cast<uint32_t>(std::min<off_t>(landed, kMaxDataLength)) : 0;
    }
    if ((dataLength & 1) != 0) {
        const uint8_t pad = 0;
        if (!WriteAll(fd_, &pad, 1)) {
            // No room for the pad byte: the odd last byte goes instead.
            ok = false;
            --dataLength;
            if (::ftruncate(fd_, static_cast<off_t>(kWaveHeaderBytes + dataLength)) != 0) dataLength = 0;
        }
    }
    uint8_t size[4];
    PutLe32(size, RiffSize(dataLength));
    bool sizesWritten = WriteAll(fd_, size, 4, 4);
    PutLe32(size, dataLength);
    sizesWritten = WriteAll(fd_, size, 4, 42) && sizesWritten;
    ok = ok && sizesWritten;
    // close reports late write errors of some file systems (NFS, full quotas).
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    failed_ = failed_ || !ok;
    return ok;
}

} // namespace q2
