// SPDX-License-Identifier: MIT
#include "songlist/wav_clipping.h"

#include "util/native_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <cstring>
#include <vector>

namespace kestrel {

namespace {

// Walks the chunks of a RIFF/WAVE file up to the data chunk, then reads the samples in blocks and
// counts those at either end of the 16-bit range. The format chunk has to come first, since its
// bit depth decides whether the data can be counted at all.
quint32 Le32(const char *bytes) {
    quint32 value;
    std::memcpy(&value, bytes, 4);
    return value;
}

} // namespace

qint64 SamplesAtFullScale(const QString &wav) {
    QFile file;
    const int fd = ::open(NativePath(wav).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return -1;
    }
    char header[12];
    if (file.read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return -1;
    int bits = 0;
    for (;;) {
        char chunk[8];
        if (file.read(chunk, 8) != 8) return -1;
        const quint32 size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char format[16];
            if (size < 16 || file.read(format, 16) != 16) return -1;
            bits = static_cast<unsigned char>(format[14]) | static_cast<unsigned char>(format[15]) << 8;
            // RIFF chunks are padded to an even length: a size of 18 skips 2 more bytes, a size of
            // 17 skips 1 and the pad byte.
            if (!file.seek(file.pos() + (size - 16) + (size & 1))) return -1;
            continue;
        }
        if (std::memcmp(chunk, "data", 4) != 0) {
            if (!file.seek(file.pos() + size + (size & 1))) return -1;
            continue;
        }
        // Also refuses a data chunk that comes before any format chunk, as bits is still 0 then.
        if (bits != 16) return -1;
        qint64 left = size, count = 0;
        std::vector<qint16> samples(1 << 16);
        while (left >= 2) {
            const qint64 want = std::min<qint64>(left, qint64(samples.size() * 2));
            const qint64 got = file.read(reinterpret_cast<char *>(samples.data()), want);
            // A file shorter than its header claims ends here, and the samples read so far still
            // count.
            if (got <= 0) break;
            for (qint64 i = 0; i < got / 2; ++i)
                count += samples[size_t(i)] == 32767 || samples[size_t(i)] == -32768;
            left -= got;
        }
        return count;
    }
}

} // namespace kestrel
