// SPDX-License-Identifier: MIT
// Helpers of the CD stage's tests: a private folder, CD audio collected in memory, WAV files
// read back, test signals, a small sine analysis and running real tools.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdstage/cd_converter.h"

namespace cdtest {

// A folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cdstage-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path &Path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::vector<unsigned char> ReadBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path &path) {
    const auto bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The interleaved samples of a CD WAV file behind its 44-byte header.
inline std::vector<int16_t> ReadCdWav(const std::filesystem::path &path) {
    const auto bytes = ReadBytes(path);
    std::vector<int16_t> samples;
    if (bytes.size() < 44) return samples;
    samples.resize((bytes.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
    return samples;
}

// A converter whose output is kept in memory.
struct CollectedConversion {
    std::vector<int16_t> stereo;
    cdstage::CdConverter converter;
    explicit CollectedConversion(cdstage::ConverterOptions options = {})
        : converter(
              [this](const int16_t *s, size_t frames) { stereo.insert(stereo.end(), s, s + 2 * frames); },
              options) {}
    size_t Frames() const { return stereo.size() / 2; }
};

// A sine of `frames` frames in every one of `channels` channels.
inline std::vector<float> Sine(double frequency, double amplitude, int rate, size_t frames, int channels) {
    std::vector<float> s(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * size_t(channels) + size_t(c)] =
                float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return s;
}

// Noise that is never zero, so that inserted silence cannot hide in it.
inline std::vector<int16_t> NonZeroNoise(size_t frames, uint32_t seed) {
    std::vector<int16_t> s(2 * frames);
    for (auto &v : s) {
        seed = seed * 1664525u + 1013904223u;
        const int magnitude = int(seed >> 18) % 20000 + 1;
        v = int16_t((seed & 0x100) ? magnitude : -magnitude);
    }
    return s;
}

// One channel of a 1 s window of a 1 kHz tone at 44.1 kHz (1000 whole periods), split into its
// parts by projection on the harmonics, which are orthogonal over the window.
struct ToneAnalysis {
    double fundamentalRms = 0; // in full-scale units (32768 = 1)
    double harmonicPower = 0;  // 2nd to 22nd
    double residualPower = 0;  // everything but DC and the fundamental
    double LevelDb() const { return 20 * std::log10(fundamentalRms * std::sqrt(2.0)); }
    double ThdPlusNoiseDb() const {
        return 10 * std::log10(residualPower / (fundamentalRms * fundamentalRms));
    }
    double ThdDb() const { return 10 * std::log10(harmonicPower / (fundamentalRms * fundamentalRms)); }
};

inline ToneAnalysis AnalyseTone(const std::vector<int16_t> &stereo, size_t firstFrame, int channel) {
    constexpr size_t n = 44100;
    std::vector<double> x(n);
    double mean = 0;
    for (size_t i = 0; i < n; ++i) {
        x[i] = stereo[2 * (firstFrame + i) + size_t(channel)] / 32768.0;
        mean += x[i] / n;
    }
    double total = 0;
    for (double &v : x) {
        v -= mean;
        total += v * v / n;
    }
    ToneAnalysis a;
    for (int k = 1; k <= 22; ++k) {
        double s = 0, c = 0;
        for (size_t i = 0; i < n; ++i) {
            const double phase = 2 * std::numbers::pi * 1000.0 * k * double(i) / 44100.0;
            s += x[i] * std::sin(phase);
            c += x[i] * std::cos(phase);
        }
        const double power = 2 * (s * s + c * c) / double(n) / double(n); // mean square of the component
        if (k == 1)
            a.fundamentalRms = std::sqrt(power);
        else
            a.harmonicPower += power;
    }
    a.residualPower = total - a.fundamentalRms * a.fundamentalRms;
    return a;
}

// Runs a shell command, returns its exit status and puts stdout and stderr in `output`.
inline int Run(const std::string &command, std::string &output) {
    output.clear();
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace cdtest
