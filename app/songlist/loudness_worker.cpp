// SPDX-License-Identifier: MIT
#include "songlist/loudness_worker.h"

#include "songlist/cd_audio.h"
#include "songlist/song_file_problem.h"
#include "songlist/wav_failure.h"
#include "trackconvert/track_conversion.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>

namespace kestrel {

namespace {

// Positions are reported no more often than this, as by the engine's conversion.
constexpr std::chrono::milliseconds kPositionInterval{100};
// The engine's code for an output failure: the batch then finds out why the file cannot be written.
constexpr int kOutputFailure = 1;

class LoudnessJobRun {
public:
    LoudnessJobRun(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send)
        : job_(job), send_(send), input_(job.input.toStdString()), wav_(job.wav.toStdString()) {}

    void Run() {
        if (const QString problem = SongFileProblem(job_.input); !problem.isEmpty()) return Failed(problem);
        if (job_.loudness.step == LoudnessJob::Step::Measure) return Measure();
        loudness::TrackGain gain;
        trackconvert::Measurement measurement;
        const bool album = job_.loudness.albumGain.has_value();
        if (album) {
            gain = *job_.loudness.albumGain;
        } else {
            // Measuring is the first half of the song's progress, writing the second.
            measurement = trackconvert::MeasureFile(input_, true, Progress(0.0, 0.5));
            if (!Measured(measurement)) return;
            std::string error;
            gain = trackconvert::DecideTrackGain(job_.loudness.settings, input_, measurement, error);
            if (!error.empty()) return Failed(QString::fromStdString(error));
        }
        // CD audio: the gained 16-bit files go to the hidden name the CD stage then reads, as the
        // engine's output does without loudness matching.
        const std::string decoded = job_.cdFormat ? DecodedWavFor(job_.wav).toStdString() : wav_;
        const trackconvert::WriteResult written = trackconvert::WriteWav16(
            input_, album ? nullptr : &measurement, gain.gainDb,
            [&decoded](int part) { return trackconvert::EnginePartName(decoded, part); },
            album ? Progress(0.0, 1.0) : Progress(0.5, 0.5));
        measurement.runs.clear();
        if (!written.ok) {
            RemoveUnfinished();
            // Reading the song (an album's song read again) fails as a song; writing as a WAV file.
            if (written.error.rfind("cannot open", 0) == 0)
                return Failed(QString::fromStdString(written.error));
            WorkerEvent failed = Event(WorkerEvent::Kind::WavFailed);
            failed.engineCode = kOutputFailure;
            return send_(failed);
        }
        if (written.files.empty()) {
            RemoveUnfinished();
            return Failed(QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
        }
        if (job_.cdFormat && !MakeCdWav(job_.wav).ok) {
            RemoveUnfinished();
            WorkerEvent failed = Event(WorkerEvent::Kind::WavFailed);
            failed.engineCode = kOutputFailure;
            return send_(failed);
        }
        WorkerEvent converted = Event(WorkerEvent::Kind::Converted);
        converted.loudnessGain = gain;
        converted.loudnessClipped = written.clipped;
        send_(converted);
    }

private:
    void RemoveUnfinished() {
        if (job_.cdFormat) {
            RemoveCdLeftovers(job_.wav, QCoreApplication::applicationPid());
            return;
        }
        for (const QString &part : UnfinishedWavFiles(job_.wav))
            QFile::remove(part);
    }

    void Measure() {
        trackconvert::Measurement measurement =
            trackconvert::MeasureFile(input_, true, Progress(0.0, 1.0), trackconvert::Meter::Blocks);
        if (!Measured(measurement)) return;
        std::string error;
        if (!trackconvert::MeasureTruePeak(input_, measurement, error))
            return Failed(QString::fromStdString(error));
        WorkerEvent measured = Event(WorkerEvent::Kind::LoudnessMeasured);
        measured.loudnessMeasurement.track = measurement.track;
        measured.loudnessMeasurement.blocks = std::move(measurement.blocks);
        send_(measured);
    }

    // False (the song reported failed) when the measurement found nothing to convert.
    bool Measured(const trackconvert::Measurement &measurement) {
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
    trackconvert::Progress Progress(double from, double share) {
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

void RunLoudnessJob(const ConversionJob &job, const std::function<void(const WorkerEvent &)> &send) {
    LoudnessJobRun(job, send).Run();
}

} // namespace kestrel
