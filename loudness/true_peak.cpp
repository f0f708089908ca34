// SPDX-License-Identifier: MIT
#include "loudness/true_peak.h"

#include "loudness/track_analyser.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

namespace loudness {

namespace {

// Around every frame near the top: enough frames for the interpolator's filter on each side,
// then a fade so that the cut does not ring, then silence to empty the filter before the next
// window. Windows closer than that are joined.
constexpr size_t kContextFrames = 16;
constexpr size_t kFadeFrames = 16;
constexpr size_t kGapFrames = 16;
constexpr size_t kJoinFrames = kContextFrames * 2 + kFadeFrames * 2 + kGapFrames;
// Samples gathered before they go to libebur128 (its cost per call is small, not nothing); a
// window longer than the larger figure goes in pieces, so a loud master needs no more memory.
constexpr size_t kFeedSamples = 65536;
constexpr size_t kMostHeldSamples = 1 << 20;

float Fade(size_t n) { // rises from near 0 to near 1 over kFadeFrames
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (n + 1) / (kFadeFrames + 1)));
}

} // namespace

struct TruePeakSearch::Meter {
    ebur128_state *state = nullptr;
    ~Meter() {
        if (state) ebur128_destroy(&state);
    }
};

TruePeakSearch::TruePeakSearch(int channels, int sampleRate, double samplePeak)
    : channels_(channels), following_(samplePeak <= 0) {
    if (channels != 1 && channels != 2)
        throw std::invalid_argument("loudness: 1 or 2 channels, not " + std::to_string(channels));
    if (sampleRate < TrackAnalyser::kMinRate || sampleRate > TrackAnalyser::kMaxRate)
        throw std::invalid_argument("loudness: sample rate " + std::to_string(sampleRate) + " out of range");
    threshold_ = static_cast<float>(samplePeak * std::pow(10.0, -kTruePeakSearchDb / 20.0));
    meter_ = std::make_unique<Meter>();
    meter_->state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                 EBUR128_MODE_TRUE_PEAK);
    if (!meter_->state) throw std::bad_alloc();
}

TruePeakSearch::~TruePeakSearch() = default;

bool TruePeakSearch::Near(const float *frame) const {
    if (following_ && peakSeen_ == 0) return false; // silence so far: nothing to measure
    for (int c = 0; c < channels_; ++c)
        if (std::fabs(frame[c]) >= threshold_) return true;
    return false;
}

void TruePeakSearch::Add(const float *interleaved, size_t frames) {
    if (finished_) return;
    for (size_t n = 0; n < frames; ++n)
        Take(interleaved + n * static_cast<size_t>(channels_));
}

void TruePeakSearch::Take(const float *frame) {
    const size_t width = static_cast<size_t>(channels_);
    if (following_) {
        for (size_t c = 0; c < width; ++c)
            peakSeen_ = std::max(peakSeen_, std::fabs(frame[c]));
        threshold_ = static_cast<float>(peakSeen_ * std::pow(10.0, -kTruePeakSearchDb / 20.0));
    }
    const bool near = Near(frame);
    if (inWindow_) {
        if (near) {
            // Everything since the window's last frame near the top lies inside it.
            window_.insert(window_.end(), pending_.begin(), pending_.end());
            window_.insert(window_.end(), frame, frame + width);
            pending_.clear();
            if (window_.size() >= kMostHeldSamples) Feed(true);
        } else if (pending_.size() < kJoinFrames * width) {
            pending_.insert(pending_.end(), frame, frame + width);
        } else {
            // Too far from the window's last frame near the top: it ends, and this frame is
            // looked at afresh.
            CloseWindow();
        }
    }
    if (!inWindow_ && near) {
        // The context before the frame, then the fade into it, from the frames seen last.
        const size_t held = history_.size() / width;
        const size_t before = std::min(held, kContextFrames);
        const size_t fadeIn = held - before;
        for (size_t n = 0; n < fadeIn; ++n)
            for (size_t c = 0; c < width; ++c)
                window_.push_back(history_[n * width + c] * Fade(n + kFadeFrames - fadeIn));
        window_.insert(window_.end(), history_.begin() + static_cast<std::ptrdiff_t>(fadeIn * width),
                       history_.end());
        window_.insert(window_.end(), frame, frame + width);
        inWindow_ = true;
    }
    history_.insert(history_.end(), frame, frame + width);
    while (history_.size() > (kContextFrames + kFadeFrames) * width)
        history_.pop_front();
}

void TruePeakSearch::CloseWindow() {
    const size_t width = static_cast<size_t>(channels_);
    const size_t after = pending_.size() / width;
    const size_t context = std::min(after, kContextFrames);
    const size_t fadeOut = std::min(after - context, kFadeFrames);
    window_.insert(window_.end(), pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(context * width));
    for (size_t n = 0; n < fadeOut; ++n)
        for (size_t c = 0; c < width; ++c)
            window_.push_back(pending_[(context + n) * width + c] * Fade(kFadeFrames - 1 - n));
    window_.insert(window_.end(), kGapFrames * width, 0.0f);
    pending_.clear();
    inWindow_ = false;
    Feed(false);
}

void TruePeakSearch::Feed(bool always) {
    if (window_.empty() || (!always && window_.size() < kFeedSamples)) return;
    if (ebur128_add_frames_float(meter_->state, window_.data(),
                                 window_.size() / static_cast<size_t>(channels_)) != EBUR128_SUCCESS)
        throw std::bad_alloc();
    window_.clear();
}

double TruePeakSearch::Finish() {
    if (finished_) return result_;
    if (inWindow_) CloseWindow();
    Feed(true);
    finished_ = true;
    for (int c = 0; c < channels_; ++c) {
        double value = 0;
        if (ebur128_true_peak(meter_->state, static_cast<unsigned>(c), &value) == EBUR128_SUCCESS)
            result_ = std::max(result_, value);
    }
    return result_;
}

double TruePeakNearTheTop(const float *interleaved, size_t frames, int channels, int sampleRate,
                          double samplePeak) {
    TruePeakSearch search(channels, sampleRate, samplePeak > 0 ? samplePeak : 1.0); // checks the format
    if (samplePeak <= 0) return 0;                                                  // silence throughout
    search.Add(interleaved, frames);
    return search.Finish();
}

} // namespace loudness
