// SPDX-License-Identifier: MIT
// stream_length CASE.args...: the length that the engine gives at open (MPEG_GetLength) for each
// file of the differential corpus, against the length of its reference decoding. The length
// may leave the encoder's delay and padding in (up to two frames of 1152 samples), and be off
// by 50 ms + 1 % more. Exits 1 when any length is off by more.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "quiver2.h"

namespace {

// Duration in milliseconds of a WAV file, and its sampling rate, from its format and data chunks.
bool WavMilliseconds(const std::string &path, double &ms, double &rate) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[12];
    if (!file.read(reinterpret_cast<char *>(header), 12) || std::memcmp(header, "RIFF", 4) != 0) return false;
    uint32_t byteRate = 0;
    unsigned char chunk[8];
    while (file.read(reinterpret_cast<char *>(chunk), 8)) {
        const uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | uint32_t(chunk[7]) << 24;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[16];
            if (size < 16 || !file.read(reinterpret_cast<char *>(format), 16)) return false;
            rate = format[4] | format[5] << 8 | format[6] << 16 | uint32_t(format[7]) << 24;
            byteRate = format[8] | format[9] << 8 | format[10] << 16 | uint32_t(format[11]) << 24;
            file.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (byteRate == 0) return false;
            ms = 1000.0 * size / byteRate;
            return true;
        } else {
            file.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: stream_length CASE.args...\n", stderr);
        return 2;
    }
    if (!MPEG_Init()) return 1;
    int wrong = 0, checked = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream args(argv[i]);
        std::vector<std::string> lines;
        for (std::string line; std::getline(args, line);)
            lines.push_back(line);
        if (lines.size() < 2) {
            std::printf("%s: not a case of the corpus\n", argv[i]);
            ++wrong;
            continue;
        }
        double want = 0.0, rate = 0.0;
        if (!WavMilliseconds(lines.back(), want, rate) || rate <= 0.0) {
            std::printf("%s: cannot read %s\n", argv[i], lines.back().c_str());
            ++wrong;
            continue;
        }
        MPEG_SetInputFilename(lines.front().c_str());
        if (MPEG_Open() != 0) {
            std::printf("%s: does not open (error %d)\n", lines.front().c_str(), MPEG_LastError());
            ++wrong;
            continue;
        }
        const int32_t length = MPEG_GetLength();
        MPEG_Close();
        MPEG_LastError();
        ++checked;
        const double off = length - want;
        const double allowed = 50.0 + 2304.0 * 1000.0 / rate + want / 100.0;
        const bool right = std::fabs(off) <= allowed;
        std::printf("%s: length %d ms at open, the decoding lasts %.0f ms (%+.0f ms, %.0f allowed)%s\n",
                    lines.front().c_str(), length, want, off, allowed, right ? "" : ": WRONG");
        if (!right) ++wrong;
    }
    MPEG_Deinit();
    std::printf("%d of %d lengths right\n", checked - wrong, checked);
    return wrong == 0 ? 0 : 1;
}
