/*
 * Checks a WAV file by walking its RIFF chunks from byte 12 until the data chunk, keeping the
 * format fields met on the way. The sizes found there are then compared with the file's real
 * length and with the largest data chunk RIFF allows. Counting full-scale samples is a separate
 * pass over the data, made on request. A file that cannot be opened or is not RIFF WAVE gives the
 * default result, with valid false.
 */
#include "wav_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace q2wav {

namespace {

uint32_t Le(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// A short read counts as failure, which is how the chunk walk ends at the end of the file.
bool ReadAt(int fd, void *to, size_t count, int64_t offset) {
    return pread(fd, to, count, offset) == static_cast<ssize_t>(count);
}

// Samples at either end of the 16-bit range in `bytes` little-endian samples.
int64_t FullScale(const uint8_t *bytes, size_t count) {
    int64_t found = 0;
    for (size_t i = 0; i + 1 < count; i += 2) {
        const uint16_t sample = static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
        // The samples stay unsigned, so +32767 and -32768 are compared as bit patterns.
        found += (sample == 0x7FFF) | (sample == 0x8000);
    }
    return found;
}

} // namespace

uint64_t LargestDataBytes(int64_t dataOffset, int32_t blockAlign) {
    if (blockAlign <= 0 || dataOffset < 8) return 0;
    // With data at 44 and 4-byte frames, room is 4294967295 - 36 = 4294967259, rounded down to
    // 4294967256.
    const uint64_t room = 0xFFFFFFFFull - static_cast<uint64_t>(dataOffset - 8);
    return room - room % static_cast<uint64_t>(blockAlign);
}

WavCheck CheckWav(const std::string &path, bool countClipped) {
    WavCheck result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat info;
    uint8_t header[12];
    int32_t bits = 0;
    if (fstat(fd, &info) == 0 && ReadAt(fd, header, 12, 0) && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        const uint32_t riffSize = Le(header + 4, 4);
        int64_t at = 12;
        uint8_t chunk[8];
        while (ReadAt(fd, chunk, 8, at)) {
            const uint32_t size = Le(chunk + 4, 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
                uint8_t format[16];
                if (!ReadAt(fd, format, 16, at + 8)) break;
                result.channels = static_cast<int32_t>(Le(format + 2, 2));
                result.rate = static_cast<int32_t>(Le(format + 4, 4));
                result.blockAlign = static_cast<int32_t>(Le(format + 12, 2));
                bits = static_cast<int32_t>(Le(format + 14, 2));
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // A data chunk met before any format chunk leaves blockAlign at 0, so the file is
                // not valid and the division below is not reached.
                result.valid = result.blockAlign > 0;
                result.dataOffset = at + 8;
                // This is the size the header claims; a file cut short shows only in the
                // comparison with its length.
                result.dataBytes = size;
                break;
            }
            at += 8 + size + (size & 1);
        }
        if (result.valid) {
            result.samples =
                static_cast<int64_t>(result.dataBytes / static_cast<uint64_t>(result.blockAlign));
            const uint64_t expected = static_cast<uint64_t>(result.dataOffset) + result.dataBytes;
            const uint64_t length = static_cast<uint64_t>(info.st_size);
            // An odd end may be followed by one pad byte: data ending at 1045 fits a length of
            // 1045 or 1046.
            result.whole =
                (length == expected || length == expected + (expected & 1)) && riffSize == length - 8;
            result.atSizeLimit = result.dataBytes == LargestDataBytes(result.dataOffset, result.blockAlign);
        }
    }
    if (result.valid && countClipped && bits == 16) {
        std::vector<uint8_t> block(64 * 1024);
        uint64_t done = 0;
        while (done < result.dataBytes) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(block.size(), result.dataBytes - done));
            const ssize_t n = pread(fd, block.data(), want, result.dataOffset + static_cast<int64_t>(done));
            if (n <= 0) break;
            result.clipped += FullScale(block.data(), static_cast<size_t>(n) & ~size_t(1));
            done += static_cast<uint64_t>(n) & ~uint64_t(1);
        }
    }
    close(fd);
    return result;
}

} // namespace q2wav
