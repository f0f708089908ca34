// SPDX-License-Identifier: MIT
#include "loudness/true_peak.h"

#include "loudness/track_analyser.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace loudness {

namespace {

// Around every frame near the top: enough frames for the interpolator's filter on each side,
// then a fade so that the cut does not ring, then silence to empty the filter before the next
// window. Windows closer than that are joined.
constexpr size_t kContextFrames = 16;
constexpr size_t kFadeFrames = 16;
constexpr size_t kGapFrames = 16;

struct StateDeleter {
    void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
};

float Fade(size_t n) { // rises from near 0 to near 1 over kFadeFrames
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (n + 1) / (kFadeFrames + 1)));
}

} // namespace

double TruePeakNearTheTop(const float *interleaved, size_t frames, int channels, int sampleRate,
                          double samplePeak) {
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("loudness: 1 or 2 channels, not " + std::to_string(channels));
    if (sampleRate < TrackAnalyser::kMinRate || sampleRate > TrackAnalyser::kMaxRate)
        throw std::invalid_argument("loudness: sample rate " + std::to_string(sampleRate) + " out of range");
    const float threshold = static_cast<float>(samplePeak * std::pow(10.0, -kTruePeakSearchDb / 20.0));
    std::unique_ptr<ebur128_state, StateDeleter> state(ebur128_init(
        static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_TRUE_PEAK));
    if (!state) throw std::bad_alloc();

    std::vector<float> window;
    auto feed = [&] {
        if (!window.empty() &&
            ebur128_add_frames_float(state.get(), window.data(), window.size() / channels) != EBUR128_SUCCESS)
            throw std::bad_alloc();
        window.clear();
    };
    auto near = [&](size_t frame) {
        for (int c = 0; c < channels; ++c)
            if (std::fabs(interleaved[frame * channels + c]) >= threshold) return true;
        return false;
    };
    const size_t join = kContextFrames * 2 + kFadeFrames * 2 + kGapFrames;
    for (size_t frame = 0; frame < frames;) {
        if (!near(frame)) {
            ++frame;
            continue;
        }
        // Grow the window while frames near the top keep coming within `join` of its end.
        size_t last = frame;
        for (size_t next = frame + 1; next < frames && next <= last + join; ++next)
            if (near(next)) last = next;
        const size_t begin = frame > kContextFrames ? frame - kContextFrames : 0;
        const size_t end = std::min(frames, last + 1 + kContextFrames);
        const size_t fadeIn = std::min(begin, kFadeFrames), fadeOut = std::min(frames - end, kFadeFrames);
        for (size_t n = 0; n < fadeIn; ++n)
            for (int c = 0; c < channels; ++c)
                window.push_back(interleaved[(begin - fadeIn + n) * channels + c] *
                                 Fade(n + kFadeFrames - fadeIn));
        window.insert(window.end(), interleaved + begin * channels, interleaved + end * channels);
        for (size_t n = 0; n < fadeOut; ++n)
            for (int c = 0; c < channels; ++c)
                window.push_back(interleaved[(end + n) * channels + c] * Fade(kFadeFrames - 1 - n));
        window.insert(window.end(), kGapFrames * channels, 0.0f);
        if (window.size() >= 65536) feed();
        frame = end;
    }
    feed();

    double peak = 0;
    for (int c = 0; c < channels; ++c) {
        double value = 0;
        if (ebur128_true_peak(state.get(), static_cast<unsigned>(c), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return peak;
}

} // namespace loudness
