// SPDX-License-Identifier: MIT
// wavdiff: compares a decoded WAV file, sample by sample, with a reference decoding of the same
// stream, and optionally with the signal that was encoded.
//
//   wavdiff [options] DECODED.wav REFERENCE.wav
//     --tolerance N        largest difference allowed, in LSB (default 1)
//     --expand-mono        a one-channel reference stands for both channels of the decoded file
//     --ref-drop AT:COUNT  leave COUNT sample frames at AT (of the reference as read) out of the
//                          reference; several are applied from the last to the first
//     --ignore AT:COUNT    frames of the decoded file (after the drops) whose values do not count
//     --extra-tail N       the decoded file may have up to N frames more than the reference, no
//                          louder than as many frames at the reference's end (peak within 2 dB,
//                          RMS within 1 dB)
//     --source SOURCE.wav  the decoded file must also hold as many frames as SOURCE.wav and line
//                          up with it at lag 0 (by correlation); with --source-only the reference
//                          is not compared at all (pass "-" for it)
//     --source-only
//     --expect-lag N       the lag at which the decoded file lines up with the source (default 0:
//                          sample-exact; an encoder without a delay tag leaves its delay in)
//     --expect-frames N    the frame count wanted instead of the source's
//
// Prints rates, channel counts, sample counts, the largest and RMS difference and the first
// mismatch. Exit status: 0 equal within the tolerance, 1 not, 2 bad usage or unreadable input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pcm_compare.h"

namespace {

constexpr int kEqual = 0, kDifferent = 1, kError = 2;

struct Wav {
    int32_t rate = 0;
    int32_t channels = 0;
    std::vector<int32_t> samples; // interleaved 16-bit values

    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    int32_t At(int64_t frame, int32_t channel) const { return samples[frame * channels + channel]; }
};

// A 16-bit WAV file, read by the compliance tool's reader (which gives full scale 1.0).
bool ReadWav(const std::string &path, Wav &wav, std::string &error) {
    vectorcheck::Audio audio;
    if (!vectorcheck::ReadWav(path, audio, wav.rate, error)) return false;
    wav.channels = audio.channels;
    wav.samples.resize(audio.samples.size());
    for (size_t i = 0; i < audio.samples.size(); ++i)
        wav.samples[i] = static_cast<int32_t>(std::lround(audio.samples[i] * 32768.0));
    return true;
}

struct Range {
    int64_t at = 0;
    int64_t count = 0;
};

bool ParseRange(const char *text, Range &range) {
    char *end = nullptr;
    range.at = std::strtoll(text, &end, 10);
    if (end == text || *end != ':') return false;
    const char *second = end + 1;
    range.count = std::strtoll(second, &end, 10);
    return end != second && *end == '\0' && range.at >= 0 && range.count >= 0;
}

struct Options {
    std::string decoded, reference, source;
    int32_t tolerance = 1;
    bool expandMono = false;
    bool sourceOnly = false;
    int64_t extraTail = 0;
    int64_t expectLag = 0;
    int64_t expectFrames = -1;
    std::vector<Range> drops, ignored;
};

void Usage() {
    std::fputs(
        "usage: wavdiff [--tolerance N] [--expand-mono] [--ref-drop AT:COUNT]... [--ignore AT:COUNT]...\n"
        "               [--extra-tail N] [--source SOURCE.wav [--source-only]] DECODED.wav REFERENCE.wav\n",
        stderr);
}

bool Parse(int argc, char **argv, Options &o) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        Range range;
        if (arg == "--expand-mono") {
            o.expandMono = true;
        } else if (arg == "--source-only") {
            o.sourceOnly = true;
        } else if (arg == "--tolerance" && hasValue) {
            o.tolerance = std::atoi(argv[++i]);
        } else if (arg == "--extra-tail" && hasValue) {
            o.extraTail = std::atoll(argv[++i]);
        } else if (arg == "--expect-lag" && hasValue) {
            o.expectLag = std::atoll(argv[++i]);
        } else if (arg == "--expect-frames" && hasValue) {
            o.expectFrames = std::atoll(argv[++i]);
        } else if (arg == "--source" && hasValue) {
            o.source = argv[++i];
        } else if (arg == "--ref-drop" && hasValue && ParseRange(argv[i + 1], range)) {
            o.drops.push_back(range);
            ++i;
        } else if (arg == "--ignore" && hasValue && ParseRange(argv[i + 1], range)) {
            o.ignored.push_back(range);
            ++i;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return false;
    o.decoded = positional[0];
    o.reference = positional[1];
    return !(o.sourceOnly && o.source.empty());
}

// Removes the dropped ranges (positions of the reference as read) from the last to the first.
void ApplyDrops(Wav &wav, std::vector<Range> drops) {
    std::sort(drops.begin(), drops.end(), [](const Range &a, const Range &b) { return a.at > b.at; });
    for (const Range &drop : drops) {
        const int64_t first = std::min(drop.at, wav.Frames());
        const int64_t last = std::min(drop.at + drop.count, wav.Frames());
        wav.samples.erase(wav.samples.begin() + first * wav.channels,
                          wav.samples.begin() + last * wav.channels);
    }
}

bool Ignored(const std::vector<Range> &ignored, int64_t frame) {
    return std::any_of(ignored.begin(), ignored.end(),
                       [frame](const Range &r) { return frame >= r.at && frame < r.at + r.count; });
}

int32_t Peak(const Wav &wav, int64_t from, int64_t to) {
    int32_t peak = 0;
    for (int64_t i = from * wav.channels; i < to * wav.channels; ++i)
        peak = std::max(peak, std::abs(wav.samples[static_cast<size_t>(i)]));
    return peak;
}

double Rms(const Wav &wav, int64_t from, int64_t to) {
    double sum = 0.0;
    for (int64_t i = from * wav.channels; i < to * wav.channels; ++i)
        sum += static_cast<double>(wav.samples[static_cast<size_t>(i)]) * wav.samples[static_cast<size_t>(i)];
    return to > from ? std::sqrt(sum / static_cast<double>((to - from) * wav.channels)) : 0.0;
}

// The decoded file against the reference decoding: true when equal within the tolerance.
bool CompareWithReference(const Wav &decoded, const Wav &reference, const Options &o) {
    bool ok = true;
    if (decoded.rate != reference.rate) {
        std::printf("rates differ: %d Hz against %d Hz\n", decoded.rate, reference.rate);
        ok = false;
    }
    const bool expand = o.expandMono && reference.channels == 1;
    if (decoded.channels != reference.channels && !expand) {
        std::printf("channel counts differ: %d against %d\n", decoded.channels, reference.channels);
        return false;
    }
    const int64_t frames = std::min(decoded.Frames(), reference.Frames());
    const int64_t surplus = decoded.Frames() - reference.Frames();
    if (surplus != 0) {
        std::printf("sample counts differ: %lld against %lld (%+lld)\n",
                    static_cast<long long>(decoded.Frames()), static_cast<long long>(reference.Frames()),
                    static_cast<long long>(surplus));
        if (surplus < 0 || surplus > o.extraTail) {
            ok = false;
        } else {
            // What a frame cut short holds is the music just before it, or silence where its
            // bytes are missing; never more than that.
            const int32_t tail = Peak(decoded, reference.Frames(), decoded.Frames());
            const int32_t before =
                Peak(reference, std::max<int64_t>(0, reference.Frames() - surplus), reference.Frames());
            const int64_t from = std::max<int64_t>(0, reference.Frames() - surplus);
            const double tailRms = Rms(decoded, reference.Frames(), decoded.Frames());
            const double beforeRms = Rms(reference, from, reference.Frames());
            std::printf(
                "the %lld extra frames: peak %d, RMS %.1f; the reference's last %lld frames: peak %d, "
                "RMS %.1f\n",
                static_cast<long long>(surplus), tail, tailRms, static_cast<long long>(surplus), before,
                beforeRms);
            if (tail > before * 1.26 || tailRms > beforeRms * 1.12) ok = false;
        }
    }
    double sumSquares = 0.0;
    int32_t largest = 0;
    int64_t compared = 0, over = 0, firstMismatch = -1;
    int32_t mismatchChannel = 0, mismatchDecoded = 0, mismatchReference = 0;
    for (int64_t i = 0; i < frames; ++i) {
        if (Ignored(o.ignored, i)) continue;
        ++compared;
        for (int32_t c = 0; c < decoded.channels; ++c) {
            const int32_t want = reference.At(i, expand ? 0 : c);
            const int32_t got = decoded.At(i, c);
            const int32_t diff = std::abs(got - want);
            sumSquares += static_cast<double>(diff) * diff;
            largest = std::max(largest, diff);
            if (diff > o.tolerance) {
                ++over;
                if (firstMismatch < 0) {
                    firstMismatch = i;
                    mismatchChannel = c;
                    mismatchDecoded = got;
                    mismatchReference = want;
                }
            }
        }
    }
    const double rms =
        compared > 0 ? std::sqrt(sumSquares / static_cast<double>(compared * decoded.channels)) : 0.0;
    std::printf("compared %lld frames: largest difference %d LSB, RMS %.3f LSB, %lld samples over %d LSB\n",
                static_cast<long long>(compared), largest, rms, static_cast<long long>(over), o.tolerance);
    if (firstMismatch >= 0) {
        std::printf("first mismatch at frame %lld (%.3f s), channel %d: %d against %d\n",
                    static_cast<long long>(firstMismatch), static_cast<double>(firstMismatch) / decoded.rate,
                    mismatchChannel, mismatchDecoded, mismatchReference);
        ok = false;
    }
    return ok;
}

// One value per frame: the mean of the channels.
std::vector<double> Downmix(const Wav &wav) {
    std::vector<double> mix(static_cast<size_t>(wav.Frames()));
    for (int64_t i = 0; i < wav.Frames(); ++i) {
        double sum = 0.0;
        for (int32_t c = 0; c < wav.channels; ++c)
            sum += wav.At(i, c);
        mix[static_cast<size_t>(i)] = sum / wav.channels;
    }
    return mix;
}

// The decoded file against the encoded signal: the same length, and the best correlation at
// lag 0 among the lags of about a frame either way (an encoder or decoder delay left in or
// cut twice is 529, 576 or 1105 frames), over the first 1.5 seconds or so.
bool CompareWithSource(const Wav &decoded, const Wav &source, const Options &o) {
    bool ok = true;
    if (decoded.rate != source.rate) {
        std::printf("source: rates differ: %d Hz against %d Hz\n", decoded.rate, source.rate);
        ok = false;
    }
    const int64_t wanted = o.expectFrames >= 0 ? o.expectFrames : source.Frames();
    if (decoded.Frames() != wanted) {
        std::printf("source: sample counts differ: %lld against %lld wanted (%+lld; the source has %lld)\n",
                    static_cast<long long>(decoded.Frames()), static_cast<long long>(wanted),
                    static_cast<long long>(decoded.Frames() - wanted),
                    static_cast<long long>(source.Frames()));
        ok = false;
    }
    const std::vector<double> a = Downmix(decoded), b = Downmix(source);
    constexpr int64_t kMaxLag = 1200, kWindow = 65536;
    const int64_t n = std::min<int64_t>(kWindow, static_cast<int64_t>(std::min(a.size(), b.size())));
    int64_t bestLag = 0;
    double best = -2.0, atWanted = 0.0;
    for (int64_t lag = o.expectLag - kMaxLag; lag <= o.expectLag + kMaxLag; ++lag) {
        // decoded[i] against source[i - lag]
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int64_t i = std::max<int64_t>(0, lag); i < std::min(n, n + lag); ++i) {
            const double x = a[static_cast<size_t>(i)], y = b[static_cast<size_t>(i - lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        const double r = aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
        if (lag == o.expectLag) atWanted = r;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    std::printf("source: correlation %.4f at lag %lld, best %.4f at lag %lld\n", atWanted,
                static_cast<long long>(o.expectLag), best, static_cast<long long>(bestLag));
    if (bestLag != o.expectLag || atWanted < 0.5) ok = false;
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        Usage();
        return kError;
    }
    std::string error;
    Wav decoded, reference, source;
    if (!ReadWav(o.decoded, decoded, error) || (!o.sourceOnly && !ReadWav(o.reference, reference, error)) ||
        (!o.source.empty() && !ReadWav(o.source, source, error))) {
        std::fprintf(stderr, "wavdiff: %s\n", error.c_str());
        return kError;
    }
    std::printf("decoded:   %d Hz, %d channels, %lld frames\n", decoded.rate, decoded.channels,
                static_cast<long long>(decoded.Frames()));
    bool ok = true;
    if (!o.sourceOnly) {
        std::printf("reference: %d Hz, %d channels, %lld frames", reference.rate, reference.channels,
                    static_cast<long long>(reference.Frames()));
        ApplyDrops(reference, o.drops);
        if (!o.drops.empty())
            std::printf(" (%lld after the drops)", static_cast<long long>(reference.Frames()));
        std::printf("\n");
        ok = CompareWithReference(decoded, reference, o);
    }
    if (!o.source.empty()) {
        std::printf("source:    %d Hz, %d channels, %lld frames\n", source.rate, source.channels,
                    static_cast<long long>(source.Frames()));
        ok = CompareWithSource(decoded, source, o) && ok;
    }
    std::printf("%s\n", ok ? "equal" : "DIFFERENT");
    return ok ? kEqual : kDifferent;
}
