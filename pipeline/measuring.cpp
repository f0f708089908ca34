// SPDX-License-Identifier: MIT
#include "pipeline/measuring.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "loudness/gating_blocks.h"
#include "loudness/true_peak.h"

namespace pipeline {

namespace {

// The true peak of a file measured while it is decoded, one search per run of one rate, each
// following the peak of what it has seen (the track's own peak is known only at its end).
class FollowingTruePeak {
public:
    void Add(const float *stereo, size_t frames, int32_t rate, int32_t part) {
        if (!search_ || part != part_) {
            Close();
            search_ = std::make_unique<loudness::TruePeakSearch>(2, rate, 0.0);
            part_ = part;
        }
        search_->Add(stereo, frames);
    }
    double Finish() {
        Close();
        return peak_;
    }

private:
    void Close() {
        if (search_) peak_ = std::max(peak_, search_->Finish());
        search_.reset();
    }
    std::unique_ptr<loudness::TruePeakSearch> search_;
    int32_t part_ = -1;
    double peak_ = 0;
};

// A track's gating blocks measured on a thread of its own: the decoded blocks are gathered into
// batches handed over through a short queue, so the decoding waits only when the measuring
// falls behind by a few batches.
class MeasuringThread {
public:
    explicit MeasuringThread(loudness::GatingBlocks &meter) : meter_(meter), thread_([this] { Run(); }) {}
    ~MeasuringThread() {
        try {
            Finish();
        } catch (...) {
            // Left by a failure of the decoding: what the measuring threw no longer matters.
        }
    }

    void Add(const Block &block) {
        if (!batch_.stereo.empty() && batch_.rate != block.rate) Hand();
        batch_.rate = block.rate;
        batch_.stereo.insert(batch_.stereo.end(), block.stereo, block.stereo + 2 * block.frames);
        if (batch_.stereo.size() >= 2 * kBatchFrames) Hand();
    }

    // Waits for the measuring to end; throws what it threw.
    void Finish() {
        if (!thread_.joinable()) return;
        Hand();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    struct Batch {
        int32_t rate = 0;
        std::vector<float> stereo;
    };
    static constexpr size_t kBatchFrames = 16384;
    static constexpr size_t kMostWaiting = 8;

    void Hand() {
        if (batch_.stereo.empty()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || failure_; });
        if (failure_) {
            batch_.stereo.clear();
            return;
        }
        waiting_.push_back(std::move(batch_));
        batch_ = Batch();
        batch_.stereo.reserve(2 * kBatchFrames);
        lock.unlock();
        changed_.notify_all();
    }

    void Run() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return !waiting_.empty() || ended_; });
                if (waiting_.empty()) return;
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            changed_.notify_all();
            try {
                meter_.Add(batch.stereo.data(), batch.stereo.size() / 2, 2, batch.rate);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                failure_ = std::current_exception();
                waiting_.clear();
                changed_.notify_all();
                return;
            }
        }
    }

    loudness::GatingBlocks &meter_;
    Batch batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> waiting_;
    bool ended_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

double TruePeakOfRuns(const std::vector<DecodedRun> &runs, double samplePeak) {
    double peak = 0;
    for (const DecodedRun &run : runs)
        if (!run.stereo.empty())
            peak = std::max(peak, loudness::TruePeakNearTheTop(run.stereo.data(), run.stereo.size() / 2, 2,
                                                               run.rate, samplePeak));
    return peak;
}

} // namespace

Measurement MeasureFile(const std::string &input, Meter meter, const Progress &progress,
                        size_t mostCachedBytes, int threads) {
    Measurement measurement;
    measurement.cache = DecodedCache(mostCachedBytes);
    DecodedCache &cache = measurement.cache;
    try {
        loudness::GatingBlocks blocks;
        FollowingTruePeak following;
        const bool album = meter == Meter::Album;
        std::unique_ptr<MeasuringThread> beside;
        if (threads > 1) beside = std::make_unique<MeasuringThread>(blocks);
        const SourceResult decoded = ForEachBlock(
            input, nullptr,
            [&](const Block &block) {
                measurement.cdFrames.Add(block);
                if (beside)
                    beside->Add(block);
                else
                    blocks.Add(block.stereo, block.frames, 2, block.rate);
                if (cache.Overflowed() || cache.Add(block)) {
                    if (cache.Overflowed() && album)
                        following.Add(block.stereo, block.frames, block.rate, block.part);
                    return true;
                }
                // Longer than the cache holds: the floats go, and an album's true peak is
                // followed from here on, the floats kept so far first.
                if (album) {
                    for (const DecodedRun &run : cache.Runs())
                        following.Add(run.stereo.data(), run.stereo.size() / 2, run.rate, run.part);
                    following.Add(block.stereo, block.frames, block.rate, block.part);
                }
                cache.Drop();
                return true;
            },
            progress);
        if (beside) beside->Finish();
        if (!decoded.Ok()) {
            measurement.interrupted = decoded.outcome == SourceResult::Outcome::Abandoned;
            measurement.error = SourceFailure(decoded, input);
            cache.Drop();
            return measurement;
        }
        cache.Complete(decoded.parts);
        measurement.track = blocks.Result();
        if (album) {
            measurement.blocks = blocks.Energies();
            measurement.track.parts = decoded.parts;
            // Exactly as the Track mode measures it where the floats are at hand.
            const double truePeak = cache.Whole() ? TruePeakOfRuns(cache.Runs(), measurement.track.samplePeak)
                                                  : following.Finish();
            // The true peak is never below the samples it runs through.
            measurement.track.truePeak = std::max(truePeak, measurement.track.samplePeak);
        }
        measurement.ok = true;
    } catch (const std::bad_alloc &) {
        cache.Drop();
        measurement.error = "out of memory";
    } catch (const std::exception &error) {
        cache.Drop();
        measurement.error = error.what();
    }
    return measurement;
}

bool MeasureTruePeak(const std::string &input, Measurement &measurement, std::string &error) {
    try {
        const double samplePeak = measurement.track.samplePeak;
        double peak = 0;
        if (measurement.cache.Whole()) {
            peak = TruePeakOfRuns(measurement.cache.Runs(), samplePeak);
        } else if (samplePeak > 0) {
            // Decoded again, each run searched around the track's peak as it goes.
            std::unique_ptr<loudness::TruePeakSearch> search;
            int32_t part = -1;
            const SourceResult decoded = ForEachBlock(
                input, nullptr,
                [&](const Block &block) {
                    if (!search || block.part != part) {
                        if (search) peak = std::max(peak, search->Finish());
                        search = std::make_unique<loudness::TruePeakSearch>(2, block.rate, samplePeak);
                        part = block.part;
                    }
                    search->Add(block.stereo, block.frames);
                    return true;
                },
                nullptr);
            if (!decoded.Ok()) {
                error = SourceFailure(decoded, input);
                return false;
            }
            if (search) peak = std::max(peak, search->Finish());
        }
        // The true peak is never below the samples it runs through.
        measurement.track.truePeak = std::max(peak, samplePeak);
        return true;
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    } catch (const std::exception &failure) {
        error = failure.what();
        return false;
    }
}

loudness::TrackGain DecideTrackGain(const loudness::Settings &settings, const std::string &input,
                                    Measurement &measurement, std::string &error) {
    const std::vector<loudness::TrackMeasurement> tracks{measurement.track};
    loudness::GainPlan plan = loudness::DecideGains(settings, tracks);
    if (plan.tracks[0].needsTruePeak) {
        if (!MeasureTruePeak(input, measurement, error)) return plan.tracks[0];
        const std::vector<loudness::TrackMeasurement> measured{measurement.track};
        plan = loudness::DecideGains(settings, measured);
    }
    return plan.tracks[0];
}

} // namespace pipeline
