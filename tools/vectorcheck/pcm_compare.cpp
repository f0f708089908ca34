// SPDX-License-Identifier: MIT
#include "pcm_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vectorcheck {

namespace {

// Loads raw PCM or WAV files into interleaved doubles at full scale 1.0, and measures how far two
// such signals lie apart. Both readers first take the whole file into memory through ReadWhole,
// then decode its little-endian samples, so different bit depths end on one scale. Compare divides
// each difference by kLsb to get 16-bit LSB, the unit in which Classify applies its limits.
constexpr double kLsb = 1.0 / 32768.0;

bool ReadWhole(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The top byte is widened before the shift, because a byte promotes to a signed int and 0x80 << 24
// would not fit in one.
uint32_t Le32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

Accuracy Classify(const Difference &d) {
    // An empty comparison has an RMS and a maximum of 0 and would otherwise be rated Full.
    if (d.frames == 0) return Accuracy::None;
    // About 0.289 LSB, which puts the limited bound near 4.62. An RMS of 0.1 with one difference
    // of 2.5 LSB is therefore only Limited, since the limit on the maximum applies to Full alone.
    const double limit = 1.0 / std::sqrt(12.0);
    if (d.rmsLsb < limit && d.maxLsb <= 2.0) return Accuracy::Full;
    if (d.rmsLsb < 16.0 * limit) return Accuracy::Limited;
    return Accuracy::None;
}

const char *AccuracyName(Accuracy accuracy) {
    switch (accuracy) {
    case Accuracy::Full:
        return "full accuracy";
    case Accuracy::Limited:
        return "limited accuracy";
    default:
        return "not compliant";
    }
}

Difference Compare(const Audio &decoded, const Audio &reference, int64_t frames, int64_t offset) {
    Difference d;
    d.offset = offset;
    const int32_t channels = decoded.channels;
    if (channels == 0 || channels != reference.channels) return d;
    // Decoded frame i pairs with reference frame i - offset.
    const int64_t first = std::max<int64_t>(0, offset);
    // The range keeps both indices inside their signals. With 5000 decoded and 4000 reference
    // frames, offset 1152 compares decoded frames 1152 to 4999 (3848 frames), and offset -1152
    // compares 0 to 2847 against reference frames 1152 to 3999.
    const int64_t last = std::min(decoded.Frames(), reference.Frames() + offset);
    int64_t count = std::max<int64_t>(0, last - first);
    if (frames >= 0) count = std::min(count, frames);
    double sumSquares = 0.0, largest = 0.0;
    for (int64_t i = first; i < first + count; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            const double diff =
                (decoded.samples[i * channels + c] - reference.samples[(i - offset) * channels + c]) / kLsb;
            sumSquares += diff * diff;
            largest = std::max(largest, std::fabs(diff));
        }
    }
    d.frames = count;
    // The mean is taken over the samples of all channels together, not per channel. With nothing
    // compared the RMS stays 0, which avoids dividing by zero.
    if (count > 0) d.rmsLsb = std::sqrt(sumSquares / static_cast<double>(count * channels));
    d.maxLsb = largest;
    return d;
}

Audio FirstChannel(const Audio &audio) {
    Audio mono;
    mono.channels = 1;
    mono.samples.reserve(static_cast<size_t>(audio.Frames()));
    for (int64_t i = 0; i < audio.Frames(); ++i)
        mono.samples.push_back(audio.samples[i * audio.channels]);
    return mono;
}

bool ReadRawPcm16(const std::string &path, int32_t channels, Audio &out, std::string &error) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes, error)) return false;
    out.channels = channels;
    // The division drops an odd last byte: 7 bytes give 3 samples, and for two channels the resize
    // below leaves 2.
    out.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = static_cast<int16_t>(Le16(&bytes[2 * i])) * kLsb;
    // A trailing partial frame is dropped.
    out.samples.resize(out.samples.size() - out.samples.size() % static_cast<size_t>(channels));
    return true;
}

bool ReadWav(const std::string &path, Audio &out, int32_t &sampleRate, std::string &error) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(path, bytes, error)) return false;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0) {
        error = path + " is not a RIFF WAVE file";
        return false;
    }
    int32_t channels = 0, bits = 0;
    const uint8_t *data = nullptr;
    size_t dataBytes = 0;
    // Chunks are only noted here and decoded after the loop, so format and data may come in either
    // order; if one is repeated, the last counts.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = Le32(&bytes[at + 4]);
        const size_t body = at + 8;
        // A chunk may claim more than the file holds, as in a truncated file; only the bytes
        // present are used.
        const size_t available = std::min<size_t>(size, bytes.size() - body);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            const uint16_t format = Le16(&bytes[body]);
            if (format != 1 && format != 0xFFFE) {
                error = path + ": not PCM";
                return false;
            }
            channels = Le16(&bytes[body + 2]);
            sampleRate = static_cast<int32_t>(Le32(&bytes[body + 4]));
            bits = Le16(&bytes[body + 14]);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            data = &bytes[body];
            dataBytes = available;
        }
        // RIFF pads a chunk of odd size to an even length without counting the pad byte: a size of
        // 5 moves on by 8 + 5 + 1 bytes.
        at = body + size + (size & 1);
    }
    if (channels <= 0 || data == nullptr || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = path + ": no usable format or data chunk";
        return false;
    }
    const size_t width = static_cast<size_t>(bits / 8);
    // Rounds down to whole frames: 10 bytes of 16-bit stereo are 5 samples, of which 4 are kept.
    const size_t count = dataBytes / width / static_cast<size_t>(channels) * static_cast<size_t>(channels);
    out.channels = channels;
    out.samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *p = data + i * width;
        double value;
        switch (bits) {
        case 8:
            // WAV samples of 8 bits are unsigned with silence at 128, so 0 becomes -1.0 and 255
            // becomes 127/128.
            value = (p[0] - 128) / 128.0;
            break;
        case 16:
            value = static_cast<int16_t>(Le16(p)) / 32768.0;
            break;
        case 24: // the three bytes into the top of an int32, which keeps the sign
            value = static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) /
                    2147483648.0;
            break;
        default:
            value = static_cast<int32_t>(Le32(p)) / 2147483648.0;
            break;
        }
        out.samples[i] = value;
    }
    return true;
}

} // namespace vectorcheck
