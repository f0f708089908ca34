// SPDX-License-Identifier: MIT
// Test helpers: a minimal MPEG audio frame walker, so the Layer III core can be checked
// against the compliance streams on its own, independent of the engine's input code.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/layer3.h"

namespace q2test {

inline std::vector<uint8_t> ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Frame {
    q2::Layer3Format format;
    size_t offset = 0; // of the header
    size_t length = 0; // whole frame, header included
    int channels = 0;
    int layer = 0;
    uint32_t header = 0;
};

// Walks the frames of a stream: sync word, header fields, frame length (free format:
// the distance to the next header with the same fixed fields).
class FrameWalker {
public:
    explicit FrameWalker(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}

    bool Next(Frame &frame) {
        while (position_ + 4 <= bytes_.size()) {
            if (Parse(position_, frame)) {
                position_ += frame.length;
                return true;
            }
            ++position_;
        }
        return false;
    }

private:
    static int Rate(int version, int index) {
        static const int kRates[3] = {44100, 48000, 32000};
        return kRates[index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    }

    uint32_t Word(size_t at) const {
        return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 | uint32_t(bytes_[at + 2]) << 8 |
               bytes_[at + 3];
    }

    bool Parse(size_t at, Frame &frame) {
        uint32_t h = Word(at);
        if ((h >> 21) != 0x7FF) return false;
        int version = (h >> 19) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        int layer = 4 - ((h >> 17) & 3);
        int bitrateIndex = (h >> 12) & 15;
        int rateIndex = (h >> 10) & 3;
        if (version == 1 || layer == 4 || bitrateIndex == 15 || rateIndex == 3) return false;
        if (layer != 3) return false;
        static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
        static const int kLsf[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
        int kbps = version == 3 ? kMpeg1[bitrateIndex] : kLsf[bitrateIndex];
        int rate = Rate(version, rateIndex);
        int padding = (h >> 9) & 1;
        size_t length;
        if (kbps > 0) {
            length = (version == 3 ? 144000u : 72000u) * kbps / rate + padding;
        } else {
            if (freeLength_ == 0) {
                // Free format: the next header with the same fixed bits gives the length.
                for (size_t next = at + 4; next + 4 <= bytes_.size(); ++next)
                    if ((Word(next) & 0xFFFE0C00u) == (h & 0xFFFE0C00u) && ((Word(next) >> 12) & 15) == 0) {
                        freeLength_ = next - at - padding;
                        break;
                    }
                if (freeLength_ == 0) return false;
            }
            length = freeLength_ + padding;
        }
        frame.header = h;
        frame.offset = at;
        frame.length = length;
        frame.layer = layer;
        frame.format.lowSamplingRate = version != 3;
        frame.format.rateRow = version == 3 ? rateIndex : version == 2 ? 3 + rateIndex : 6 + rateIndex;
        frame.format.mode = (h >> 6) & 3;
        frame.format.modeExtension = (h >> 4) & 3;
        frame.format.errorProtection = ((h >> 16) & 1) == 0;
        frame.channels = frame.format.Channels();
        return at + length <= bytes_.size() || at + 4 + 32 <= bytes_.size();
    }

    const std::vector<uint8_t> &bytes_;
    size_t position_ = 0;
    size_t freeLength_ = 0;
};

inline int16_t ToPcm16(double sample) {
    double scaled = std::nearbyint(sample * 32768.0);
    if (scaled > 32767) return 32767;
    if (scaled < -32768) return -32768;
    return static_cast<int16_t>(scaled);
}

} // namespace q2test
