// SPDX-License-Identifier: MIT
// The true peak of a run of samples, measured by libebur128's 4x oversampling only where it can
// matter: around the samples near the run's sample peak. A full pass costs about five times
// the decoding of the same audio; the samples near the peak are a small part of most music.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace loudness {

// Frames within this distance of the sample peak are measured. A stretch left out could only
// raise the true peak if its inter-sample peaks stood more than this far above its own samples:
// a quarter-rate tone sampled at 45 degrees, the classic worst case of plain audio, stands 3.0 dB
// above them (and all its samples are at the top, so it is measured). Music stays well below.
constexpr double kTruePeakSearchDb = 3.0;

// The same search fed a run in blocks of any size, holding only a few dozen frames of it, so a
// track need not be in memory to have its true peak measured. Given the track's sample peak it
// measures exactly what TruePeakNearTheTop measures of the whole run.
//
// Given no sample peak (0), the search follows the peak of the samples seen so far: a frame
// is measured when it is near the top of everything before it. Every frame near the track's
// final peak is then measured too (the peak only rises), and some earlier ones besides, so the
// result is the same true peak at a cost that depends on how the track's level grows.
class TruePeakSearch {
public:
    // 1 or 2 channels at 8000..48000 Hz; throws as TrackAnalyser::Add does.
    TruePeakSearch(int channels, int sampleRate, double samplePeak);
    ~TruePeakSearch();
    TruePeakSearch(const TruePeakSearch &) = delete;
    TruePeakSearch &operator=(const TruePeakSearch &) = delete;

    void Add(const float *interleaved, size_t frames);
    // Ends the run and returns the linear true peak of the frames near the top (0 when none is).
    double Finish();

private:
    void Take(const float *frame);
    void CloseWindow();
    void Feed(bool always);
    bool Near(const float *frame) const;

    struct Meter; // libebur128's state
    std::unique_ptr<Meter> meter_;
    int channels_;
    bool following_; // the threshold follows the peak seen so far
    float threshold_ = 0;
    float peakSeen_ = 0;
    // The last frames before the one at hand, for a window's context and fade-in.
    std::deque<float> history_;
    // Inside a window: the frames after its last frame near the top, not yet known to be its
    // context, its fade-out or neither.
    bool inWindow_ = false;
    std::vector<float> pending_;
    std::vector<float> window_; // what is to go to libebur128
    bool finished_ = false;
    double result_ = 0;
};

// Interleaved frames of 1 or 2 channels at 8000..48000 Hz; `samplePeak` is the largest |sample|
// of the whole track (from TrackAnalyser), so that the runs of one track share one threshold.
// Returns the linear true peak of the run's frames near the top (0 when none is: the track's
// peak lies in another run). Throws as TrackAnalyser::Add does.
double TruePeakNearTheTop(const float *interleaved, size_t frames, int channels, int sampleRate,
                          double samplePeak);

} // namespace loudness
