// SPDX-License-Identifier: MIT
#include "songlist/pipeline_job.h"

#include "cdstage/source_placement.h"
#include "pipeline/cd_frames.h"
#include "pipeline/measuring.h"
#include "pipeline/track_writer.h"
#include "songlist/cd_audio.h"
#include "songlist/song_file_problem.h"
#include "songlist/wav_failure.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace kestrel {

namespace {

// Positions are reported no more often than this, as by the engine's conversion.
constexpr std::chrono::milliseconds kPositionInterval{100};
// The engine's code for an output failure: the batch then finds out why the file cannot be written.
constexpr int kOutputFailure = 1;

class PipelineJobRun {
public:
    PipelineJobRun(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send)
        : job_(job), send_(send), input_(NativePath(job.input).toStdString()),
          wav_(NativePath(job.wav).toStdString()) {}

    void Run() {
        if (const QString problem = SongFileProblem(job_.input); !problem.isEmpty()) return Failed(problem);
        if (job_.loudness.step == LoudnessJob::Step::Measure) return Measure();
        if (job_.disc.count && job_.loudness.step == LoudnessJob::Step::None) return Count();
        loudness::TrackGain gain;
        pipeline::Measurement measurement;
        const bool measure = job_.loudness.step == LoudnessJob::Step::Convert && !job_.loudness.albumGain;
        if (job_.loudness.albumGain) {
            gain = *job_.loudness.albumGain;
        } else if (measure) {
            // Measuring is the first half of the song's progress, writing the second (a disc's
            // first pass measures alone).
            measurement = pipeline::MeasureFile(input_, pipeline::Meter::Analyser,
                                                job_.disc.count ? Progress(0.0, 1.0) : Progress(0.0, 0.5));
            if (!Measured(measurement)) return;
            std::string error;
            gain = pipeline::DecideTrackGain(job_.loudness.settings, input_, measurement, error);
            if (!error.empty()) return Failed(QString::fromStdString(error));
            // The report gives the output's true peak whatever the gain: taken here when the
            // decision did not need it (from the kept floats when they fitted).
            if (!gain.truePeak) {
                if (!pipeline::MeasureTruePeak(input_, measurement, error))
                    return Failed(QString::fromStdString(error));
                gain.peakDbfs = loudness::ToDecibels(measurement.track.Peak());
                gain.truePeak = true;
            }
            if (job_.disc.count) {
                WorkerEvent counted = Event(WorkerEvent::Kind::Counted);
                counted.cdFrames = qint64(measurement.cdFrames.Frames());
                counted.loudnessGain = gain;
                return send_(counted);
            }
        }
        // CD audio goes straight into the file of the WAV name (a disc's track into its places in
        // the disc's files), the engine's WAV files with the gain into theirs.
        pipeline::WriteRequest request;
        request.gainDb = gain.gainDb;
        std::unique_ptr<cdstage::PlacedSourceWriter> placed;
        if (job_.disc.placement) {
            try {
                placed = std::make_unique<cdstage::PlacedSourceWriter>(*job_.disc.placement);
            } catch (const std::exception &error) {
                return Failed(QString::fromStdString(error.what()));
            }
            request.cdSink = [&placed](const int16_t *stereo, size_t frames) {
                placed->Write(stereo, frames);
            };
        } else if (job_.cdFormat) {
            request.cdTarget = wav_;
        } else {
            request.partName = [this](int part) { return pipeline::EnginePartName(wav_, part); };
        }
        pipeline::WriteResult written = pipeline::WriteTrack(
            input_, &measurement.cache, request, measure ? Progress(0.5, 0.5) : Progress(0.0, 1.0));
        measurement.cache.Drop();
        if (placed && written.ok && !written.parts.empty()) {
            try {
                placed->Finish();
            } catch (const std::exception &error) {
                return Failed(QString::fromStdString(error.what()));
            }
        }
        const bool nothing =
            job_.cdFormat ? written.parts.empty() && (written.ok || written.error == pipeline::kNoAudio)
                          : written.ok && written.files.empty();
        if (nothing) {
            RemoveUnfinished();
            return Failed(QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
        }
        if (!written.ok) {
            RemoveUnfinished();
            // Reading the song (an album's song read again) fails as a song; writing as a WAV file.
            // A disc's files were made at their full size: what fails there is said as it is.
            if (written.error.rfind("cannot open", 0) == 0 || job_.disc.placement)
                return Failed(QString::fromStdString(written.error));
            WorkerEvent failed = Event(WorkerEvent::Kind::WavFailed);
            failed.engineCode = kOutputFailure;
            return send_(failed);
        }
        WorkerEvent converted = Event(WorkerEvent::Kind::Converted);
        if (job_.loudness.step == LoudnessJob::Step::Convert) {
            converted.loudnessGain = gain;
            converted.loudnessClipped = written.clipped;
        } else {
            // Without a gain, the samples clipped: the engine's own where its samples were
            // written, the conversion's where the rate changed.
            converted.loudnessClipped = written.clipped;
            for (const pipeline::DecodedPart &part : written.parts)
                converted.loudnessClipped += part.fullScale;
        }
        send_(converted);
    }

private:
    void RemoveUnfinished() {
        if (job_.disc.placement) return; // the disc's files are their maker's to remove
        if (job_.cdFormat) {
            RemoveCdLeftovers(job_.wav);
            return;
        }
        for (const QString &part : UnfinishedWavFiles(job_.wav))
            ::unlink(NativePath(part).constData());
    }

    // A disc's first pass without matching: the length of the song's CD audio, nothing written.
    void Count() {
        const pipeline::CountedFile counted = pipeline::CountCdFrames(input_, Progress(0.0, 1.0));
        if (!counted.decoded.Ok())
            return Failed(QString::fromStdString(pipeline::SourceFailure(counted.decoded, input_)));
        if (counted.cdFrames == 0)
            return Failed(QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
        WorkerEvent event = Event(WorkerEvent::Kind::Counted);
        event.cdFrames = qint64(counted.cdFrames);
        send_(event);
    }

    void Measure() {
        pipeline::Measurement measurement =
            pipeline::MeasureFile(input_, pipeline::Meter::Album, Progress(0.0, 1.0));
        measurement.cache.Drop();
        if (!Measured(measurement)) return;
        WorkerEvent measured = Event(WorkerEvent::Kind::LoudnessMeasured);
        if (job_.disc.count) measured.cdFrames = qint64(measurement.cdFrames.Frames());
        measured.loudnessMeasurement.track = measurement.track;
        measured.loudnessMeasurement.blocks = std::move(measurement.blocks);
        send_(measured);
    }

    // False (the song reported failed) when the measurement found nothing to convert.
    bool Measured(const pipeline::Measurement &measurement) {
        if (!measurement.ok) {
            Failed(QString::fromStdString(measurement.error));
            return false;
        }
        if (measurement.track.frames == 0) {
            Failed(QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
            return false;
        }
        return true;
    }

    // Started once the stream's length is known, then positions now and then: this pass covers
    // `share` of the song's progress from `from` on.
    pipeline::Progress Progress(double from, double share) {
        return [this, from, share](int32_t position, int32_t length) {
            if (!started_ && length > 0) {
                started_ = true;
                WorkerEvent started = Event(WorkerEvent::Kind::Started);
                started.lengthMs = length;
                started.rate = 44100;
                started.channels = 2;
                send_(started);
            }
            const auto now = std::chrono::steady_clock::now();
            if (started_ && now - lastPosition_ >= kPositionInterval) {
                lastPosition_ = now;
                WorkerEvent moved = Event(WorkerEvent::Kind::Position);
                moved.positionMs = int(length * from + position * share);
                send_(moved);
            }
            return true;
        };
    }

    void Failed(const QString &message) {
        WorkerEvent failed = Event(WorkerEvent::Kind::Failed);
        failed.message = message;
        send_(failed);
    }

    WorkerEvent Event(WorkerEvent::Kind kind) const {
        WorkerEvent event;
        event.kind = kind;
        event.song = job_.song;
        return event;
    }

    const ConversionJob &job_;
    const std::function<void(const WorkerEvent &)> &send_;
    std::string input_, wav_;
    bool started_ = false;
    std::chrono::steady_clock::time_point lastPosition_{};
};

} // namespace

void RunPipelineJob(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send) {
    PipelineJobRun(job, send).Run();
}

} // namespace kestrel
