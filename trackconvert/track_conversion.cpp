// SPDX-License-Identifier: MIT
#include "trackconvert/track_conversion.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "harness/decoded_stream.h"
#include "loudness/gating_blocks.h"
#include "loudness/quantise.h"
#include "loudness/true_peak.h"
#include "output/numbered_wav_file.h"
#include "output/riff_wave_writer.h"

namespace trackconvert {

namespace {

// Why a decoding did not come to its end, as a user reads it.
std::string DecodeFailure(const q2::DecodedStreamResult &result, const std::string &input) {
    // Every outcome other than the two named reads as interrupted, so callers ask for this text
    // once they know that the decoding failed.
    switch (result.outcome) {
    case q2::DecodedStreamResult::Outcome::CannotOpen:
        return "cannot open " + input;
    case q2::DecodedStreamResult::Outcome::OutOfMemory:
        return "out of memory";
    default:
        return "interrupted";
    }
}

// The decoded blocks of a track: from the runs a measurement kept, or by decoding the file.
// Returns false when the stream could not be had or `sink` gave up; `parts` is the engine's
// file count.
bool ForEachBlock(const std::string &input, const Measurement *measurement, const q2::DecodedBlockSink &sink,
                  const Progress &progress, int32_t &parts, q2::DecodedStreamResult &decoded) {
    // Both paths feed the same sink, so the caller need not know whether the floats came from
    // memory or from the decoder. The kept path never opens the input.
    if (measurement != nullptr && measurement->kept) {
        parts = 0;
        uint64_t total = 0, done = 0;
        for (const DecodedRun &run : measurement->runs)
            total += run.stereo.size() / 2;
        // All frames are timed at the rate of the first run, so the position and the length share
        // one scale and meet at the end even when later runs have another rate. 65536 frames at
        // 44100 give 1486 ms. A rate of 0, from an empty list or an empty run, gives 0 rather than
        // a division by zero.
        const auto ms = [](uint64_t frames, int32_t rate) {
            return rate > 0 ? static_cast<int32_t>(frames * 1000 / static_cast<uint64_t>(rate)) : 0;
        };
        const int32_t rate0 = measurement->runs.empty() ? 0 : measurement->runs.front().rate;
        for (const DecodedRun &run : measurement->runs) {
            // Counted before the pieces, so that an empty run, which hands on no block, still
            // raises the count and the writer makes its file.
            parts = std::max(parts, run.part + 1);
            // Handed on in pieces, so that the progress and an interrupt are noticed.
            constexpr size_t kPieceFrames = 1 << 16;
            const size_t frames = run.stereo.size() / 2;
            // A run of 100000 frames goes out as 65536 and then 34464.
            for (size_t at = 0; at < frames; at += kPieceFrames) {
                q2::DecodedBlock block;
                // Two floats make a frame, hence the doubled offset. The block points into the
                // kept run without a copy, so the measurement must stay unchanged while the sink
                // runs.
                block.stereo = run.stereo.data() + 2 * at;
                block.frames = std::min(kPieceFrames, frames - at);
                block.sampleRate = run.rate;
                block.part = run.part;
                if (!sink(block)) return false;
                done += block.frames;
                if (progress && !progress(ms(done, rate0), ms(total, rate0))) return false;
            }
        }
        decoded.outcome = q2::DecodedStreamResult::Outcome::Decoded;
        return true;
    }
    decoded = q2::DecodeStream(input, sink, progress);
    parts = decoded.parts;
    return decoded.Ok();
}

} // namespace

std::string EnginePartName(const std::string &wav, int part) {
    // Parts count from 0 but the numbered names start at 2, so part 1 asks for number 2. A part
    // outside the range gets an empty name.
    if (part < 0 || part >= q2::kMostWavFilesPerConversion) return {};
    return part == 0 ? wav : q2::NumberedWavName(wav, part + 1);
}

Measurement MeasureFile(const std::string &input, bool keep, const Progress &progress, Meter meter,
                        int threads) {
    Measurement measurement;
    try {
        // Kept floats are measured once decoded, on `threads` threads: libebur128's filters cost
        // more than the decoding.
        const bool afterwards = keep && meter == Meter::Analyser;
        // The analyser is fed in one of two places: block by block during the decoding, or from
        // the kept runs afterwards. With Meter::Blocks it gets nothing, and the gating blocks and
        // the peak below do the work.
        loudness::TrackAnalyser analyser(loudness::PeakMode::Sample, afterwards ? threads : 1);
        loudness::GatingBlocks blocks;
        float peak = 0;
        int64_t frames = 0;
        // Starts below the first part, so that the first block opens a run and runs.back() exists
        // before floats are added to it.
        int32_t lastPart = -1;
        const q2::DecodedStreamResult decoded = q2::DecodeStream(
            input,
            [&](const q2::DecodedBlock &block) {
                if (meter == Meter::Blocks) {
                    blocks.Add(block.stereo, block.frames, 2, block.sampleRate);
                    // Both channels share one peak, taken from the absolute values, so a sample of
                    // -0.9 outweighs one of 0.8.
                    for (size_t i = 0; i < 2 * block.frames; ++i)
                        peak = std::max(peak, std::fabs(block.stereo[i]));
                    frames += static_cast<int64_t>(block.frames);
                } else if (!afterwards) {
                    analyser.Add(block.stereo, block.frames, 2, block.sampleRate);
                }
                if (keep) {
                    // A run begins where the part changes and takes its rate from the first block
                    // of that part. Parts passed over without samples get no run here; openPart in
                    // WriteWav16 fills such gaps.
                    if (block.part != lastPart)
                        measurement.runs.push_back({block.sampleRate, block.part, {}});
                    lastPart = block.part;
                    std::vector<float> &run = measurement.runs.back().stereo;
                    run.insert(run.end(), block.stereo, block.stereo + 2 * block.frames);
                }
                return true;
            },
            [&](int32_t position, int32_t length) {
                // Room for the whole run at once, from the length the stream tells, so that the
                // floats are not copied again and again as they grow.
                if (keep && length > 0 && measurement.runs.size() == 1) {
                    DecodedRun &run = measurement.runs.front();
                    // Milliseconds times rate over 1000 gives frames; 1 percent and 4096 frames
                    // are added as slack, then doubled for stereo. Three minutes at 44100 come to
                    // about 16 million floats. Only the first run gets this, since the length
                    // covers the whole stream.
                    const size_t expected =
                        2 *
                        static_cast<size_t>(static_cast<double>(length) * run.rate / 1000.0 * 1.01 + 4096);
                    // Reserving happens only when the room is under half of what is expected, so
                    // small changes in the told length do not move the floats again.
                    if (run.stereo.capacity() < expected / 2) run.stereo.reserve(expected);
                }
                return !progress || progress(position, length);
            });
        // Leaves ok and kept false and drops the partial runs, so half a track cannot be taken for
        // a whole one.
        if (!decoded.Ok()) {
            measurement.interrupted = decoded.outcome == q2::DecodedStreamResult::Outcome::Abandoned;
            measurement.error = DecodeFailure(decoded, input);
            measurement.runs.clear();
            return measurement;
        }
        // A part the engine starts and no sample reaches is kept as an empty run, so that
        // writing from the runs makes the same files.
        if (keep && decoded.parts > lastPart + 1) measurement.runs.push_back({0, decoded.parts - 1, {}});
        // The gating blocks give no finished track result, so its fields are filled by hand from
        // what the sink gathered.
        if (meter == Meter::Blocks) {
            measurement.blocks = blocks.Energies();
            measurement.track.loudnessLufs = loudness::GatedLoudness(measurement.blocks);
            measurement.track.samplePeak = peak;
            measurement.track.frames = frames;
            measurement.track.parts = decoded.parts;
        } else {
            // Empty runs are passed over because the one added for a trailing part carries a rate
            // of 0, which must not reach the analyser.
            if (afterwards)
                for (const DecodedRun &run : measurement.runs)
                    if (!run.stereo.empty())
                        analyser.Add(run.stereo.data(), run.stereo.size() / 2, 2, run.rate);
            measurement.track = analyser.Result();
        }
        // Set after the last step that can throw, so kept being true means that the runs are
        // complete.
        measurement.kept = keep;
        measurement.ok = true;
    } catch (const std::bad_alloc &) {
        // The runs may be large and are of no use without a result, so their contents are dropped
        // at once.
        measurement.runs.clear();
        measurement.error = "out of memory";
    } catch (const std::exception &error) {
        measurement.runs.clear();
        measurement.error = error.what();
    }
    return measurement;
}

bool MeasureTruePeak(const std::string &input, Measurement &measurement, std::string &error) {
    try {
        const Measurement *source = &measurement;
        Measurement again;
        // The second decoding lives in a local measurement: the caller's runs stay empty and kept
        // stays false, so a later write decodes the input once more. It takes no progress
        // callback.
        if (!measurement.kept) {
            again = MeasureFile(input, true);
            if (!again.ok) {
                error = again.error;
                return false;
            }
            source = &again;
        }
        double peak = 0;
        for (const DecodedRun &run : source->runs) {
            if (run.stereo.empty()) continue;
            peak = std::max(peak, loudness::TruePeakNearTheTop(run.stereo.data(), run.stereo.size() / 2, 2,
                                                               run.rate, measurement.track.samplePeak));
        }
        // The true peak is never below the samples it runs through.
        measurement.track.truePeak = std::max(peak, measurement.track.samplePeak);
        return true;
    } catch (const std::exception &failure) {
        error = failure.what();
        return false;
    }
}

loudness::TrackGain DecideTrackGain(const loudness::Settings &settings, const std::string &input,
                                    Measurement &measurement, std::string &error) {
    const std::vector<loudness::TrackMeasurement> tracks{measurement.track};
    loudness::GainPlan plan = loudness::DecideGains(settings, tracks);
    // The first plan rests on the sample peak and tells whether the true peak matters, which
    // spares the cost for other tracks. The second needs a fresh list, as the first holds a copy
    // of the track from before truePeak was filled in.
    if (plan.tracks[0].needsTruePeak) {
        // On failure the first plan is returned with error filled in, so the caller must look at
        // error before using the gain.
        if (!MeasureTruePeak(input, measurement, error)) return plan.tracks[0];
        const std::vector<loudness::TrackMeasurement> measured{measurement.track};
        plan = loudness::DecideGains(settings, measured);
    }
    return plan.tracks[0];
}

WriteResult WriteWav16(const std::string &input, const Measurement *measurement, double gainDb,
                       const PartName &partName, const Progress &progress) {
    WriteResult result;
    const float gain = static_cast<float>(loudness::ToLinear(gainDb));
    std::unique_ptr<q2::RiffWaveWriter> writer;
    int32_t writerPart = -1;
    std::vector<int16_t> pcm;
    std::string failure;

    // Finishes the open file (putting it in place) and opens those of the parts up to `part`,
    // empty ones included, as the engine makes a file at every change of rate.
    const auto openPart = [&](int32_t part, int32_t rate) {
        // Going from part 0 to part 2 finishes file 0, opens file 1, finishes it empty, then opens
        // file 2; file 1 takes the rate of the block that caused the step. For a block of the part
        // already open the loop does not run.
        while (writerPart < part) {
            if (writer) {
                const uint32_t bytes = writer->DataLength();
                if (!writer->Finish()) {
                    failure = "cannot write " + result.files.back().path;
                    writer.reset();
                    return false;
                }
                // A frame is two channels of two bytes, so 400000 bytes are 100000 frames.
                result.files.back().frames = bytes / 4;
                writer.reset();
            }
            ++writerPart;
            const std::string path = partName(writerPart);
            q2::PcmFormat format;
            format.Channels = 2;
            format.Rate = rate;
            format.BitsPerSample = 16;
            writer = q2::RiffWaveWriter::Create(path.c_str(), format);
            if (!writer) {
                failure = "cannot create " + path;
                return false;
            }
            // Listed only once its writer exists, so while a writer is open the last entry is its
            // file. The clean-up below relies on this when it drops that entry.
            result.files.push_back({path, rate, 0});
        }
        return true;
    };

    int32_t parts = 0;
    q2::DecodedStreamResult decoded;
    bool sinkFailed = false;
    const bool whole = ForEachBlock(
        input, measurement,
        [&](const q2::DecodedBlock &block) {
            if (!openPart(block.part, block.sampleRate)) {
                // ForEachBlock returns false both for a failed write and for an interrupt; this
                // flag tells them apart afterwards.
                sinkFailed = true;
                return false;
            }
            const size_t samples = 2 * block.frames;
            pcm.resize(samples);
            result.clipped += loudness::QuantiseTo16({block.stereo, samples}, {pcm.data(), samples}, gain);
            if (!writer->Append(pcm.data(), samples * sizeof(int16_t))) {
                failure = "cannot write " + result.files.back().path;
                sinkFailed = true;
                return false;
            }
            return true;
        },
        progress, parts, decoded);
    if (whole) {
        // A stream without samples still gets its (empty) WAV file, as from the engine; so do
        // the parts after the last samples.
        const int32_t rate = result.files.empty() ? 44100 : result.files.back().rate;
        // Does nothing when the last samples already reached the final part. With no parts at all,
        // no file is made.
        if (parts > 0 && !openPart(parts - 1, rate)) sinkFailed = true;
    }
    if (!whole || sinkFailed) {
        // Only the file still open is given up and taken off the list; those finished earlier stay
        // in place and listed.
        if (writer) {
            writer->Abandon();
            result.files.pop_back();
        }
        result.interrupted = !sinkFailed && decoded.outcome == q2::DecodedStreamResult::Outcome::Abandoned;
        // A failed write goes first, since the decoder sees just a sink that gave up and would
        // have it reported as an interruption.
        result.error = sinkFailed ? failure : DecodeFailure(decoded, input);
        return result;
    }
    // openPart finishes a file when the next one opens, so the last file is left to be finished
    // here.
    if (writer) {
        const uint32_t bytes = writer->DataLength();
        if (!writer->Finish()) {
            result.error = "cannot write " + result.files.back().path;
            result.files.pop_back();
            return result;
        }
        result.files.back().frames = bytes / 4;
    }
    result.ok = true;
    return result;
}

} // namespace trackconvert
