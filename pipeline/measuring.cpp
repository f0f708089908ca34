// SPDX-License-Identifier: MIT
#include "pipeline/measuring.h"

#include <algorithm>
#include <memory>
#include <new>

#include "loudness/gating_blocks.h"
#include "loudness/true_peak.h"
#include "pipeline/block_relay.h"
#include "pipeline/split_pass.h"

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
    // With a second core a long track's pieces are measured side by side, a process each.
    if (threads > 1 && meter == Meter::Analyser)
        if (std::optional<Measurement> pieces = MeasureInPieces(input, threads, progress, mostCachedBytes))
            return std::move(*pieces);
    Measurement measurement;
    measurement.cache = DecodedCache(mostCachedBytes);
    DecodedCache &cache = measurement.cache;
    try {
        // With a second core the measuring runs beside the decoder, each channel on a thread of
        // its own (libebur128's filters cost more than the decoding); their shares of each
        // block's energy are added up at the end, as one state of both channels adds them.
        loudness::GatingBlocks blocks(threads > 1 ? 0 : loudness::GatingBlocks::kEveryChannel);
        loudness::GatingBlocks right(1);
        FollowingTruePeak following;
        const bool album = meter == Meter::Album;
        const auto measure = [](loudness::GatingBlocks &meter) {
            return [&meter](const Block &block) {
                meter.Add(block.stereo, block.frames, 2, block.rate);
                return true;
            };
        };
        // An album's true peak, where the floats are not kept, is followed on a thread beside the
        // decoder when the file's length shows that before the first block is handed over, else
        // on the decoding thread from where the floats overflow the bound.
        bool followedBeside = false;
        std::vector<BlockSink> sinks{measure(blocks), measure(right)};
        if (album)
            sinks.push_back([&followedBeside, &following](const Block &block) {
                if (followedBeside) following.Add(block.stereo, block.frames, block.rate, block.part);
                return true;
            });
        std::unique_ptr<BlockRelay> beside;
        if (threads > 1) beside = std::make_unique<BlockRelay>(std::move(sinks), false);
        const BlockSink measured = beside ? [&beside](const Block &block) { return beside->Add(block); }
                                          : BlockSink(measure(blocks));
        // The floats of a file longer than the bound are not kept at all (its length is known
        // after its first frame): filling the bound to drop it costs page faults and copies on
        // the decoding's own thread. A length a quarter over the bound leaves room for an
        // estimate's error.
        int32_t rate = 0;
        bool refused = false;
        const Progress watched = [&](int32_t positionMs, int32_t lengthMs) {
            if (!refused &&
                static_cast<double>(lengthMs) / 1000 * rate * 2 * sizeof(float) > 1.25 * cache.MostBytes()) {
                refused = true;
                cache.Refuse();
                // Only before the first hand-over, after which the sink's thread reads it: a length
                // estimate that passes the bound later leaves it as it is, with no write beside
                // that read.
                if (album && beside && !beside->Started()) followedBeside = true;
            }
            return !progress || progress(positionMs, lengthMs);
        };
        const SourceResult decoded = ForEachBlock(
            input, nullptr,
            [&](const Block &block) {
                rate = block.rate;
                measurement.cdFrames.Add(block);
                if (!measured(block)) return false;
                if (cache.Overflowed() || cache.Add(block)) {
                    if (cache.Overflowed() && album && !followedBeside)
                        following.Add(block.stereo, block.frames, block.rate, block.part);
                    return true;
                }
                // Longer than the cache holds: the floats go, and an album's true peak is
                // followed from here on, the floats kept so far first.
                if (album && !followedBeside) {
                    for (const DecodedRun &run : cache.Runs())
                        following.Add(run.stereo.data(), run.stereo.size() / 2, run.rate, run.part);
                    following.Add(block.stereo, block.frames, block.rate, block.part);
                }
                cache.Drop();
                return true;
            },
            watched);
        // Throws what the measuring threw, which stopped the decoding.
        if (beside) {
            beside->Finish();
            blocks.AddShare(right);
        }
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
