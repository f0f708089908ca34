// SPDX-License-Identifier: MIT
#include "pipeline/track_writer.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "cdstage/cd_layout.h"
#include "cdstage/cd_wav_writer.h"
#include "cdstage/tpdf_quantiser.h"
#include "cdstage/wav_check.h"
#include "loudness/gain_decision.h"
#include "output/numbered_wav_file.h"
#include "output/riff_wave_writer.h"
#include "pipeline/block_relay.h"
#include "pipeline/split_pass.h"

namespace pipeline {

namespace {

int32_t LargestMagnitude(const int16_t *samples, size_t count) {
    int32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(static_cast<int32_t>(samples[i])));
    return largest;
}

// The engine's WAV files: one per part, empty ones included, as the engine makes a file at
// every change of rate.
class EngineWavOutput {
public:
    EngineWavOutput(const PartName &partName, WriteResult &result) : partName_(partName), result_(result) {}

    bool Write(const Block &block, const int16_t *pcm) {
        if (!OpenUpTo(block.part, block.rate)) return false;
        if (!writer_->Append(pcm, 2 * block.frames * sizeof(int16_t))) {
            failure_ = "cannot write " + result_.files.back().path;
            return false;
        }
        return true;
    }

    // A stream without samples still gets its (empty) WAV file, as from the engine; so do the
    // parts after the last samples.
    bool Finish(int32_t parts) {
        const int32_t rate = result_.files.empty() ? 44100 : result_.files.back().rate;
        if (parts > 0 && !OpenUpTo(parts - 1, rate)) return false;
        return FinishOpen();
    }

    void Abandon() {
        if (!writer_) return;
        writer_->Abandon();
        writer_.reset();
        result_.files.pop_back();
    }

    const std::string &Failure() const { return failure_; }

private:
    bool FinishOpen() {
        if (!writer_) return true;
        WrittenFile &file = result_.files.back();
        file.frames = writer_->DataLength() / 4;
        file.atSizeLimit = writer_->LimitReached();
        const bool finished = writer_->Finish();
        writer_.reset();
        if (!finished) {
            failure_ = "cannot write " + file.path;
            result_.files.pop_back();
        }
        return finished;
    }

    bool OpenUpTo(int32_t part, int32_t rate) {
        while (writerPart_ < part) {
            if (!FinishOpen()) return false;
            ++writerPart_;
            const std::string path = partName_(writerPart_);
            if (path.empty()) {
                failure_ =
                    "the sampling rate changes more often than the WAV files of one conversion can hold";
                return false;
            }
            q2::PcmFormat format;
            format.Channels = 2;
            format.Rate = rate;
            format.BitsPerSample = 16;
            writer_ = q2::RiffWaveWriter::Create(path.c_str(), format);
            if (!writer_) {
                failure_ = "cannot create " + path;
                return false;
            }
            result_.files.push_back({path, rate, 0, false});
        }
        return true;
    }

    const PartName &partName_;
    WriteResult &result_;
    std::unique_ptr<q2::RiffWaveWriter> writer_;
    int32_t writerPart_ = -1;
    std::string failure_;
};

} // namespace

std::string EnginePartName(const std::string &wav, int part) {
    if (part < 0 || part >= q2::kMostWavFilesPerConversion) return {};
    return part == 0 ? wav : q2::NumberedWavName(wav, part + 1);
}

WriteResult WriteTrack(const std::string &input, const DecodedCache *cache, const WriteRequest &request,
                       const Progress &progress) {
    // With a second core a long track's pieces are written side by side, a process each.
    if (request.threads > 1 && !(cache != nullptr && cache->Whole() && request.gainDb != 0.0))
        if (std::optional<WriteResult> pieces = WriteInPieces(input, request, progress))
            return std::move(*pieces);
    WriteResult result;
    // At 0 dB the signal is the engine's wherever the rate stays: its own samples are written,
    // and those the kept floats lack are decoded again.
    const bool unity = request.gainDb == 0.0;
    const float gain = static_cast<float>(loudness::ToLinear(request.gainDb));
    const bool toCd = !request.cdTarget.empty() || static_cast<bool>(request.cdSink);
    std::vector<float> gained;
    std::vector<int16_t> pcm;
    cdstage::TpdfQuantiser quantiser;
    EngineWavOutput engineFiles(request.partName, result);
    std::unique_ptr<cdstage::CdWavWriter> cdFile;
    std::unique_ptr<cdstage::CdConverter> converter;
    std::string failure;
    bool sinkFailed = false;
    int32_t largest = 0; // of the samples written
    SourceResult decoded;
    try {
        if (toCd) {
            cdstage::CdConverter::Sink out = request.cdSink;
            if (!out) {
                cdFile = std::make_unique<cdstage::CdWavWriter>(request.cdTarget, request.mostCdFrames);
                out = [&cdFile](const int16_t *stereo, size_t frames) { cdFile->Write(stereo, frames); };
            }
            cdstage::CdConverter::Sink sink = [&largest, out](const int16_t *stereo, size_t frames) {
                largest = std::max(largest, LargestMagnitude(stereo, 2 * frames));
                out(stereo, frames);
            };
            cdstage::ConverterOptions options;
            options.ditherUnresampled = !unity;
            converter = std::make_unique<cdstage::CdConverter>(std::move(sink), options);
        }
        // One block through the gain, the converter or the quantiser, into the writer; false stops.
        const auto take = [&](const Block &block) {
            if (result.parts.size() <= static_cast<size_t>(block.part))
                result.parts.resize(static_cast<size_t>(block.part) + 1);
            DecodedPart &part = result.parts[static_cast<size_t>(block.part)];
            part.rate = block.rate;
            part.frames += block.frames;
            const size_t samples = 2 * block.frames;
            const float *floats = block.stereo;
            if (unity) {
                // The engine's clipping counts where its samples are written; resampled, the
                // floats are clipped (and counted) by the converter instead.
                if (!converter || block.rate == cdstage::kCdRate)
                    part.fullScale += cdstage::CountFullScale(block.pcm, samples);
            } else {
                gained.resize(samples);
                for (size_t i = 0; i < samples; ++i)
                    gained[i] = block.stereo[i] * gain;
                floats = gained.data();
            }
            if (converter) {
                if (unity && block.rate == cdstage::kCdRate)
                    converter->Write(block.pcm, block.frames, block.rate, 2);
                else
                    converter->Write(floats, block.frames, block.rate, 2);
                return true;
            }
            const int16_t *out = block.pcm;
            if (!unity) {
                pcm.resize(samples);
                quantiser.Dithered(floats, pcm.data(), samples);
                out = pcm.data();
            }
            largest = std::max(largest, LargestMagnitude(out, samples));
            if (engineFiles.Write(block, out)) return true;
            sinkFailed = true;
            return false;
        };
        const BlockSink taken = [&](const Block &block) {
            try {
                return take(block);
            } catch (const std::bad_alloc &) {
                failure = "out of memory";
            } catch (const std::exception &error) {
                failure = error.what();
            }
            return false;
        };
        const DecodedCache *source = unity ? nullptr : cache;
        const bool fromCache = source != nullptr && source->Whole();
        std::unique_ptr<BlockRelay> beside;
        // A changed signal is written from its floats alone.
        if (request.threads > 1 && !fromCache)
            beside = std::make_unique<BlockRelay>(std::vector<BlockSink>{taken}, unity);
        bool handedOver = true; // false when the hand-over itself ran out of memory
        const BlockSink handed = [&](const Block &block) {
            try {
                return beside->Add(block);
            } catch (const std::bad_alloc &) {
                handedOver = false;
            }
            return false;
        };
        decoded = ForEachBlock(input, source, beside ? handed : taken, progress);
        if (beside) {
            // The writing thread's stop shows as the decoding's own stop would; a decoding that
            // did not end drops what the thread was not handed yet.
            if (decoded.Ok() && !beside->Finish()) decoded.outcome = SourceResult::Outcome::Abandoned;
            beside.reset();
        }
        if (!handedOver) failure = "out of memory";
        if (decoded.Ok()) {
            if (converter) {
                converter->Finish();
                // A file cut at its size limit holds fewer frames than were converted.
                result.cdFrames = cdFile ? cdFile->Frames() : converter->FramesOut();
                result.clipped = static_cast<int64_t>(converter->ClippedSamples());
                if (cdFile && result.parts.empty()) {
                    failure = kNoAudio; // nothing to put in place of what has the name
                } else if (cdFile) {
                    cdFile->Commit();
                    result.files.push_back(
                        {request.cdTarget, cdstage::kCdRate, result.cdFrames, cdFile->AtSizeLimit()});
                }
            } else if (!engineFiles.Finish(decoded.parts)) {
                sinkFailed = true;
            }
            result.clipped += static_cast<int64_t>(quantiser.Clipped());
        }
    } catch (const std::bad_alloc &) {
        failure = "out of memory";
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (sinkFailed) failure = engineFiles.Failure();
    if (failure.empty() && decoded.Ok()) {
        result.ok = true;
        result.peak = largest / 32768.0;
        return result;
    }
    // A CD file not committed removes its temporary file; so does an engine file abandoned.
    engineFiles.Abandon();
    cdFile.reset();
    result.interrupted = failure.empty() && decoded.outcome == SourceResult::Outcome::Abandoned;
    result.error = failure.empty() ? SourceFailure(decoded, input) : failure;
    return result;
}

} // namespace pipeline
