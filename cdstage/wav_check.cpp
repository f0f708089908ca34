// SPDX-License-Identifier: MIT
#include "cdstage/wav_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace cdstage {

namespace {

uint32_t Le(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

bool ReadAt(int fd, void *to, size_t count, int64_t offset) {
    return pread(fd, to, count, offset) == static_cast<ssize_t>(count);
}

} // namespace

// Written so that the compiler makes it a vector loop of 16-bit lanes: the whole WAV file passes
// through here. The baseline's 128-bit lanes suffice (it runs beside the decoding thread); a function chosen
// by the loader at relocation would run before a sanitizer's runtime is ready.
int64_t CountFullScale(const int16_t *samples, size_t count) {
    int64_t found = 0;
    while (count > 0) {
        const size_t n = std::min<size_t>(count, 32768); // the 16-bit lanes cannot overflow
        uint16_t inChunk = 0;
        for (size_t i = 0; i < n; ++i) {
            // -32768 and 32767 are the only values whose low fifteen bits all differ from the sign.
            const uint16_t folded = static_cast<uint16_t>(samples[i] ^ (samples[i] >> 15));
            inChunk = static_cast<uint16_t>(inChunk + (folded == 0x7FFF));
        }
        found += inChunk;
        samples += n;
        count -= n;
    }
    return found;
}

uint64_t LargestDataBytes(int64_t dataOffset, int32_t blockAlign) {
    if (blockAlign <= 0 || dataOffset < 8) return 0;
    const uint64_t room = 0xFFFFFFFFull - static_cast<uint64_t>(dataOffset - 8);
    return room - room % static_cast<uint64_t>(blockAlign);
}

namespace {

// The format and data chunk of the WAV file open as `fd`; false when it is not one (yet).
bool ReadHeader(int fd, WavCheck &result, int32_t &bits, uint32_t &riffSize) {
    uint8_t header[12];
    if (!ReadAt(fd, header, 12, 0) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;
    riffSize = Le(header + 4, 4);
    int64_t at = 12;
    uint8_t chunk[8];
    while (ReadAt(fd, chunk, 8, at)) {
        const uint32_t size = Le(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t format[16];
            if (!ReadAt(fd, format, 16, at + 8)) return false;
            result.channels = static_cast<int32_t>(Le(format + 2, 2));
            result.rate = static_cast<int32_t>(Le(format + 4, 4));
            result.blockAlign = static_cast<int32_t>(Le(format + 12, 2));
            bits = static_cast<int32_t>(Le(format + 14, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            result.valid = result.blockAlign > 0;
            result.dataOffset = at + 8;
            result.dataBytes = size;
            return result.valid;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Samples at full scale in `bytes` bytes of 16-bit samples from `offset`; the bytes read in `read`.
int64_t CountFullScaleInFile(int fd, int64_t offset, uint64_t bytes, uint64_t &read) {
    // Small enough to stay in the cache between the read and the count.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are counted as they lie");
    static thread_local int16_t block[16 * 1024];
    int64_t found = 0;
    read = 0;
    while (read + 1 < bytes) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, bytes - read)) & ~size_t(1);
        const ssize_t n = pread(fd, block, want, offset + static_cast<int64_t>(read));
        if (n <= 0) break;
        found += CountFullScale(block, static_cast<size_t>(n) / 2);
        read += static_cast<uint64_t>(n) & ~uint64_t(1);
    }
    return found;
}

} // namespace

WavCheck CheckWav(const std::string &path, bool countClipped) {
    WavCheck result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat info;
    int32_t bits = 0;
    uint32_t riffSize = 0;
    if (fstat(fd, &info) == 0 && ReadHeader(fd, result, bits, riffSize)) {
        result.samples = static_cast<int64_t>(result.dataBytes / static_cast<uint64_t>(result.blockAlign));
        const uint64_t expected = static_cast<uint64_t>(result.dataOffset) + result.dataBytes;
        const uint64_t length = static_cast<uint64_t>(info.st_size);
        result.whole = (length == expected || length == expected + (expected & 1)) && riffSize == length - 8;
        result.atSizeLimit = result.dataBytes == LargestDataBytes(result.dataOffset, result.blockAlign);
        uint64_t read = 0;
        if (countClipped && bits == 16)
            result.clipped = CountFullScaleInFile(fd, result.dataOffset, result.dataBytes, read);
    }
    close(fd);
    return result;
}

FullScaleCounter::~FullScaleCounter() {
    if (fd_ >= 0) close(fd_);
}

void FullScaleCounter::Attach(const std::string &path) {
    if (fd_ >= 0) close(fd_);
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    dataOffset_ = -1;
    counted_ = 0;
    clipped_ = 0;
}

void FullScaleCounter::Advance() {
    if (fd_ < 0) return;
    struct stat info;
    if (fstat(fd_, &info) != 0) return;
    if (dataOffset_ < 0) {
        WavCheck header;
        int32_t bits = 0;
        uint32_t riffSize = 0;
        if (!ReadHeader(fd_, header, bits, riffSize)) return;
        if (bits != 16) {
            close(fd_);
            fd_ = -1;
            return;
        }
        dataOffset_ = header.dataOffset;
    }
    const int64_t written = info.st_size - dataOffset_ - static_cast<int64_t>(counted_);
    if (written < 2) return;
    uint64_t read = 0;
    clipped_ += CountFullScaleInFile(fd_, dataOffset_ + static_cast<int64_t>(counted_),
                                     static_cast<uint64_t>(written), read);
    counted_ += read;
}

int64_t FullScaleCounter::Finish(const std::string &path, const WavCheck &finished) {
    struct stat followed, named;
    if (fd_ < 0 || fstat(fd_, &followed) != 0 || stat(path.c_str(), &named) != 0 ||
        followed.st_dev != named.st_dev || followed.st_ino != named.st_ino ||
        dataOffset_ != finished.dataOffset || counted_ > finished.dataBytes)
        return -1;
    uint64_t read = 0;
    clipped_ += CountFullScaleInFile(fd_, dataOffset_ + static_cast<int64_t>(counted_),
                                     finished.dataBytes - counted_, read);
    counted_ += read;
    return counted_ == finished.dataBytes ? clipped_ : -1;
}

} // namespace cdstage
