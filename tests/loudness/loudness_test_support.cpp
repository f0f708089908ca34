// SPDX-License-Identifier: MIT
#include "loudness_test_support.h"

#include "loudness/pcm_gain.h"
#include "loudness/quantise.h"
#include "loudness/track_analyser.h"
#include "loudness/true_peak.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <regex>

namespace loudness_test {

namespace {

// The result is not normalised: sixteen rows and one fresh draw, each within 1, can add up to
// nearly 17 in magnitude. PinkNoise scales it afterwards.
std::vector<float> PinkChannel(size_t frames, unsigned seed) {
    // Voss: row k is redrawn every 2^k samples; their sum falls at about 3 dB per octave.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::array<float, 16> rows{};
    for (float &row : rows)
        row = uniform(random);
    float sum = 0;
    for (float row : rows)
        sum += row;
    std::vector<float> out(frames);
    for (size_t n = 0; n < frames; ++n) {
        if (n > 0) {
            // The trailing zero bits of n choose the row: odd n takes row 0, n = 12 (binary 1100)
            // row 2, and 32768 and its multiples the last row, where the clamp holds them. At n =
            // 0 the rows are still fresh, so none is redrawn.
            const int row =
                std::min(static_cast<int>(std::countr_zero(n)), static_cast<int>(rows.size()) - 1);
            // One row changes per sample, so swapping its old value for the new one keeps the sum
            // current without adding up all sixteen again.
            sum -= rows[row];
            rows[row] = uniform(random);
            sum += rows[row];
        }
        out[n] = sum + uniform(random);
    }
    return out;
}

// Rounds instead of truncating, so that a product just below a whole number does not lose a frame.
size_t Frames(double seconds, int rate) {
    return static_cast<size_t>(std::lround(seconds * rate));
}

// The wave is called with the frame index alone, once per channel, so all channels of a run carry
// the same signal.
template <typename Wave> PcmRun Periodic(double seconds, int rate, int channels, Wave wave) {
    PcmRun run{{}, channels, rate};
    const size_t frames = Frames(seconds, rate);
    run.samples.resize(frames * channels);
    for (size_t n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            run.samples[n * channels + c] = static_cast<float>(wave(n));
    return run;
}

// Writes the low byte first whatever the host's byte order: 44100 (0xAC44) in four bytes becomes
// 44 AC 00 00. Bits above the requested bytes are dropped.
void PutLe(std::ofstream &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

PcmRun PinkNoise(double seconds, int rate, int channels, double peak, unsigned seed) {
    PcmRun run{{}, channels, rate};
    const size_t frames = Frames(seconds, rate);
    run.samples.resize(frames * channels);
    for (int c = 0; c < channels; ++c) {
        // Each channel gets its own generator seed, so the channels differ. The factor keeps
        // neighbouring seeds apart: seed 1 gives 7919 and 7920 for two channels, seed 2 starts at
        // 15838.
        const std::vector<float> channel = PinkChannel(frames, seed * 7919u + c);
        for (size_t n = 0; n < frames; ++n)
            run.samples[n * channels + c] = channel[n];
    }
    float largest = 0;
    for (float sample : run.samples)
        largest = std::max(largest, std::fabs(sample));
    // One factor for all channels brings the largest sample to the requested peak and keeps the
    // balance between channels. A run without frames never reaches the division.
    for (float &sample : run.samples)
        sample = static_cast<float>(sample * peak / largest);
    return run;
}

// The remainder is the position within the cycle, high for the first half. At 441 Hz and 44100 Hz
// a cycle is 100 frames: 0 to 49 are positive, 50 to 99 negative.
PcmRun Square(double seconds, int rate, int channels, double hz, double amplitude) {
    return Periodic(seconds, rate, channels,
                    [&](size_t n) { return std::fmod(n * hz / rate, 1.0) < 0.5 ? amplitude : -amplitude; });
}

PcmRun Sine(double seconds, int rate, int channels, double hz, double amplitude, double phase) {
    // Faded in and out over 20 ms: a high tone cut off abruptly rings above its amplitude
    // between the samples, which would make the meters' different filters disagree.
    const double fadeFrames = 0.02 * rate, frames = seconds * rate;
    return Periodic(seconds, rate, channels, [&](size_t n) {
        // Edge grows from 0 to 1 over the first 20 ms (882 frames at 44100 Hz), stays at 1, and
        // falls back at the end. Frames rounds the length, so the last index can lie slightly past
        // frames - 1; the max below stops edge going negative there.
        const double edge = std::min({1.0, n / fadeFrames, (frames - 1 - n) / fadeFrames});
        // A raised cosine starts and ends with zero slope, so the fade adds no corner of its own:
        // edge 0, 0.5 and 1 give 0, 0.5 and 1.
        const double fade = 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(edge, 0.0));
        return fade * amplitude * std::sin(2 * std::numbers::pi * hz * n / rate + phase);
    });
}

PcmRun Silence(double seconds, int rate, int channels) {
    return PcmRun{std::vector<float>(Frames(seconds, rate) * channels, 0.0f), channels, rate};
}

// The run is taken by value, so the gain changes a copy and the caller's samples stay as they
// were.
PcmRun Scaled(PcmRun run, double gainDb) {
    loudness::ApplyGain(run.samples, static_cast<float>(loudness::ToLinear(gainDb)));
    return run;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "loudness-XXXXXX").string();
    // On failure path_ stays empty, which a test can check through path() and which makes the
    // destructor remove nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool WriteWav16(const std::string &path, const std::vector<int16_t> &samples, int channels, int rate) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 for WAVE, 24 for the format chunk, 8 for
    // the data chunk's header, then the samples.
    PutLe(out, 36 + bytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, channels, 2);
    PutLe(out, rate, 4);
    // Bytes per second, then bytes per frame below: 44100 Hz stereo gives 176400 and 4.
    PutLe(out, rate * channels * 2, 4);
    PutLe(out, channels * 2, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, bytes, 4);
    for (int16_t sample : samples)
        PutLe(out, static_cast<uint16_t>(sample), 2);
    // Flushing here makes a failure of the last buffered bytes show in the result; earlier
    // failures are still held in the stream's state.
    return static_cast<bool>(out.flush());
}

// Returns the interleaved samples of the first data chunk, or nothing when there is no RIFF mark
// or no such chunk. The format chunk is skipped unread, so the caller must know that the file is
// 16-bit.
std::vector<int16_t> ReadWav16(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF") return {};
    // Walks the chunks: sox may put others before the data.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(at + 4);
        if (std::string(bytes.data() + at, 4) == "data") {
            // The count is limited to the bytes present, so a file cut short, or a header claiming
            // more, yields what is there. An odd last byte is dropped.
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<int16_t> samples(count);
            for (size_t i = 0; i < count; ++i)
                samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[at + 8 + 2 * i]) |
                                                  static_cast<uint8_t>(bytes[at + 9 + 2 * i]) << 8);
            return samples;
        }
        // Chunks are padded to an even length that their size field leaves out: a chunk of 5 bytes
        // advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

bool HaveTool(const char *name) {
    return Shell(std::string("command -v ") + name + " >/dev/null 2>&1");
}

// True only for exit status 0, so a command that fails, is killed or cannot be started counts as
// false.
bool Shell(const std::string &command) {
    return std::system(command.c_str()) == 0;
}

// Joins ffmpeg's log and the printed metadata into one text and takes the peaks from the closing
// summary, the integrated loudness from the metadata. Gives no value when ffmpeg fails or one of
// the figures is not found.
std::optional<Meter> MeasureWithFfmpeg(const std::string &path) {
    const std::string command = "ffmpeg -nostdin -nostats -hide_banner -i '" + path +
                                "' -af ebur128=peak=sample+true:framelog=verbose:metadata=1,"
                                "ametadata=mode=print:key=lavfi.r128.I:file=- -f null - 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[4096];
    // The pipe is read to its end before pclose, which waits for ffmpeg; closing earlier could
    // break its output and turn the exit status into a failure.
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    if (pclose(pipe) != 0) return std::nullopt;
    const size_t summary = output.rfind("Summary:");
    if (summary == std::string::npos) return std::nullopt;
    const std::string tail = output.substr(summary);
    auto number = [&](const char *pattern) -> std::optional<double> {
        std::smatch match;
        if (!std::regex_search(tail, match, std::regex(pattern))) return std::nullopt;
        return match[1] == "-inf" ? -HUGE_VAL : std::stod(match[1]);
    };
    // The summary rounds to 0.1 LU; the frames' metadata carries three decimals.
    const size_t last = output.rfind("lavfi.r128.I=");
    if (last == std::string::npos) return std::nullopt;
    // The key with its equals sign is 13 characters long, so "lavfi.r128.I=-18.034" gives
    // "-18.034". The last frame's figure is used because integrated loudness covers everything up
    // to that frame.
    const std::string value = output.substr(last + 13, output.find('\n', last) - last - 13);
    const std::optional<double> integrated =
        value.find("inf") != std::string::npos ? -HUGE_VAL : std::stod(value);
    const auto sample = number(R"(Sample peak:\s+Peak:\s+(-inf|[-+]?[0-9.]+) dBFS)");
    const auto truePeak = number(R"(True peak:\s+Peak:\s+(-inf|[-+]?[0-9.]+) dBFS)");
    if (!integrated || !sample || !truePeak) return std::nullopt;
    return Meter{*integrated, *sample, *truePeak};
}

// Runs the whole loudness path in memory: measures each track, decides the gains, measures true
// peaks where the plan asks for them and decides again, then applies the gain and quantises.
// Measurements, plan and converted tracks keep the order of the input tracks.
Conversion Convert(const loudness::Settings &settings, const std::vector<Track> &tracks) {
    using namespace loudness;
    Conversion conversion;
    std::vector<TrackAnalyser> analysers;
    for (const Track &track : tracks) {
        TrackAnalyser &analyser = analysers.emplace_back(PeakMode::Sample);
        for (const auto &run : track)
            analyser.Add(run.samples, run.channels, run.rate);
        conversion.measured.push_back(analyser.Result());
    }
    // Pointers are taken only once the vector has stopped growing, since growth could move the
    // analysers and leave them dangling.
    std::vector<const TrackAnalyser *> album;
    for (const TrackAnalyser &analyser : analysers)
        album.push_back(&analyser);
    const double albumLufs = AlbumLoudness(album);
    conversion.plan = DecideGains(settings, conversion.measured, albumLufs);
    if (conversion.plan.NeedsTruePeak()) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (!conversion.plan.tracks[i].needsTruePeak) continue;
            double truePeak = 0;
            // A track's true peak is the highest among its runs, each measured at its own rate and
            // channel count.
            for (const auto &run : tracks[i])
                truePeak = std::max(
                    truePeak, TruePeakNearTheTop(run.samples.data(), run.samples.size() / run.channels,
                                                 run.channels, run.rate, conversion.measured[i].samplePeak));
            conversion.measured[i].truePeak = truePeak;
            ++conversion.truePeakPasses;
        }
        // The known true peak can lower a gain: at -20 LUFS with a -3 dBFS sample peak and a -17.9
        // target, the first plan gives 2.1 dB, but a true peak of -1.5 dBFS caps it at 1.4. The
        // loudness is unchanged, so albumLufs is used again.
        conversion.plan = DecideGains(settings, conversion.measured, albumLufs);
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        ConvertedTrack &converted = conversion.tracks.emplace_back();
        const float gain = static_cast<float>(ToLinear(conversion.plan.tracks[i].gainDb));
        for (const auto &run : tracks[i]) {
            // The gain works in place, so it gets a copy; the input tracks stay usable for
            // comparison and for WriteRun.
            std::vector<float> gained = run.samples;
            ApplyGain(gained, gain);
            std::vector<int16_t> &out = converted.runs.emplace_back(gained.size());
            converted.clipped += QuantiseTo16(gained, out);
        }
    }
    return conversion;
}

// Writes one run per file, because a WAV header holds a single rate and channel count. The input
// must be the track that was converted, since its runs are matched by index, and run must be
// within both.
bool WriteRun(const std::string &path, const ConvertedTrack &track, const Track &input, size_t run) {
    return WriteWav16(path, track.runs[run], input[run].channels, input[run].rate);
}

} // namespace loudness_test
