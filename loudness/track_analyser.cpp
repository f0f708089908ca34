// SPDX-License-Identifier: MIT
#include "loudness/track_analyser.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace loudness {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

double GlobalLoudness(std::vector<ebur128_state *> &states) {
    if (states.empty()) return kMinusInfinity;
    double lufs = kMinusInfinity;
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
        return kMinusInfinity;
    // Nothing above the absolute gate comes back as -HUGE_VAL; keep one spelling of silence.
    return std::isfinite(lufs) ? lufs : kMinusInfinity;
}

} // namespace

bool TrackMeasurement::Silent() const {
    return !std::isfinite(loudnessLufs);
}

double TrackMeasurement::Peak() const {
    return truePeak ? std::max(*truePeak, samplePeak) : samplePeak;
}

struct TrackAnalyser::Parts {
    struct StateDeleter {
        void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
    };
    using State = std::unique_ptr<ebur128_state, StateDeleter>;

    PeakMode peakMode;
    int threads;
    std::vector<State> states; // the last one is fed next
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;

    State NewState() const {
        const int mode =
            EBUR128_MODE_I | (peakMode == PeakMode::True ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
        State state(
            ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), mode));
        if (!state) throw std::bad_alloc();
        return state;
    }
};

namespace {

// A segment measured by a state of its own starts with this many frames of the signal before
// it, faded in: the weighting filter and the true-peak interpolator settle on real signal
// rather than on a jump from zero. 1024 frames in 10 s segments add under 0.02 % to the energy.
constexpr size_t kPreRollFrames = 1024;
constexpr size_t kMinSegmentFrames = 10 * 48000;

bool Feed(ebur128_state *state, const float *interleaved, size_t frames) {
    return ebur128_add_frames_float(state, interleaved, frames) == EBUR128_SUCCESS;
}

bool FeedWithPreRoll(ebur128_state *state, const float *segment, size_t frames, int channels) {
    std::vector<float> preRoll(segment - kPreRollFrames * channels, segment);
    for (size_t n = 0; n < kPreRollFrames; ++n) {
        const float fade = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * n / kPreRollFrames));
        for (int c = 0; c < channels; ++c)
            preRoll[n * channels + c] *= fade;
    }
    return Feed(state, preRoll.data(), kPreRollFrames) && Feed(state, segment, frames);
}

} // namespace

TrackAnalyser::TrackAnalyser(PeakMode peakMode, int threads)
    : parts_(std::make_unique<Parts>(Parts{peakMode, std::max(threads, 1), {}})) {}
TrackAnalyser::TrackAnalyser(TrackAnalyser &&) noexcept = default;
TrackAnalyser &TrackAnalyser::operator=(TrackAnalyser &&) noexcept = default;
TrackAnalyser::~TrackAnalyser() = default;

void TrackAnalyser::Add(const float *interleaved, size_t frames, int channels, int sampleRate) {
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("loudness: 1 or 2 channels, not " + std::to_string(channels));
    if (sampleRate < kMinRate || sampleRate > kMaxRate)
        throw std::invalid_argument("loudness: sample rate " + std::to_string(sampleRate) + " out of range");
    if (frames == 0) return;
    Parts &parts = *parts_;
    if (parts.states.empty() || channels != parts.channels || sampleRate != parts.sampleRate) {
        // A new state rather than ebur128_change_parameters: the blocks already gated stay
        // with the old run, and global_multiple joins the runs at the end.
        parts.channels = channels;
        parts.sampleRate = sampleRate;
        parts.states.push_back(parts.NewState());
    }

    // A long block is cut into segments measured side by side, each by a state of its own;
    // global_multiple gates their blocks together. The blocks straddling a cut (three of the
    // 400 ms blocks per cut) are not formed.
    const size_t segments =
        std::clamp<size_t>(frames / kMinSegmentFrames, 1, static_cast<size_t>(parts.threads));
    const size_t segmentFrames = frames / segments;
    std::vector<Parts::State> added;
    for (size_t i = 1; i < segments; ++i)
        added.push_back(parts.NewState());
    std::vector<std::thread> workers;
    std::vector<char> fed(segments, 0);
    for (size_t i = 1; i < segments; ++i) {
        const size_t first = i * segmentFrames, count = i + 1 == segments ? frames - first : segmentFrames;
        workers.emplace_back([&, i, first, count] {
            try {
                fed[i] = FeedWithPreRoll(added[i - 1].get(), interleaved + first * channels, count, channels);
            } catch (const std::bad_alloc &) {
                fed[i] = 0;
            }
        });
    }
    fed[0] = Feed(parts.states.back().get(), interleaved, segmentFrames);
    for (std::thread &worker : workers)
        worker.join();
    for (Parts::State &state : added)
        parts.states.push_back(std::move(state));
    // The only failure once a state is made: its list of blocks.
    if (std::find(fed.begin(), fed.end(), 0) != fed.end()) throw std::bad_alloc();
    parts.frames += static_cast<int64_t>(frames);
}

TrackMeasurement TrackAnalyser::Result() const {
    TrackMeasurement result;
    const bool wantTruePeak = parts_->peakMode == PeakMode::True;
    result.frames = parts_->frames;
    result.parts = static_cast<int>(parts_->states.size()); // segments count as runs
    std::vector<ebur128_state *> states;
    double truePeak = 0;
    for (const Parts::State &part : parts_->states) {
        states.push_back(part.get());
        for (unsigned channel = 0; channel < part->channels; ++channel) {
            double peak = 0;
            if (ebur128_sample_peak(part.get(), channel, &peak) == EBUR128_SUCCESS)
                result.samplePeak = std::max(result.samplePeak, peak);
            if (wantTruePeak && ebur128_true_peak(part.get(), channel, &peak) == EBUR128_SUCCESS)
                truePeak = std::max(truePeak, peak);
        }
    }
    result.loudnessLufs = GlobalLoudness(states);
    if (wantTruePeak) result.truePeak = std::max(truePeak, result.samplePeak);
    return result;
}

double AlbumLoudness(std::span<const TrackAnalyser *const> tracks) {
    std::vector<ebur128_state *> states;
    for (const TrackAnalyser *track : tracks)
        for (const TrackAnalyser::Parts::State &part : track->parts_->states)
            states.push_back(part.get());
    return GlobalLoudness(states);
}

} // namespace loudness
