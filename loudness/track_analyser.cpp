#include "loudness/track_analyser.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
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
    std::vector<State> states;
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
};

TrackAnalyser::TrackAnalyser(PeakMode peakMode) : parts_(std::make_unique<Parts>(Parts{peakMode, {}})) {}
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
        const int mode = EBUR128_MODE_I | (parts.peakMode == PeakMode::True ? EBUR128_MODE_TRUE_PEAK
                                                                            : EBUR128_MODE_SAMPLE_PEAK);
        Parts::State state(
            ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), mode));
        if (!state) throw std::bad_alloc();
        parts.states.push_back(std::move(state));
        parts.channels = channels;
        parts.sampleRate = sampleRate;
    }
    if (ebur128_add_frames_float(parts.states.back().get(), interleaved, frames) != EBUR128_SUCCESS)
        throw std::bad_alloc(); // the only failure once the state is made: its block list
    parts.frames += static_cast<int64_t>(frames);
}

TrackMeasurement TrackAnalyser::Result() const {
    TrackMeasurement result;
    const bool wantTruePeak = parts_->peakMode == PeakMode::True;
    result.frames = parts_->frames;
    result.parts = static_cast<int>(parts_->states.size());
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
