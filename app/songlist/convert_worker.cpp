// SPDX-License-Identifier: MIT
#include "songlist/convert_worker.h"

#include "binding/quiver2_component.h"
#include "songlist/convert_worker_protocol.h"
#include "songlist/leftover_files.h"
#include "songlist/song_file_problem.h"
#include "songlist/wav_clipping.h"
#include "songlist/wav_failure.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace kestrel {

namespace {

// Short, because a three-minute song decodes in a fraction of a second and every millisecond
// waited after its end is added to the batch; a poll is a few atomic reads in the engine.
constexpr std::chrono::milliseconds kPollInterval{2};
// Positions are reported no more often than this: the window redraws its bar from them.
constexpr std::chrono::milliseconds kPositionInterval{100};
class Worker {
public:
    Worker(TQuiver2 &engine, std::FILE *events) : engine_(engine), events_(events) {}

    void Convert(const ConversionJob &job) {
        job_ = job;
        if (!Start()) return;
        auto lastPosition = std::chrono::steady_clock::now();
        for (;;) {
            try {
                if (engine_.GetEndOfStream()) break;
                const auto now = std::chrono::steady_clock::now();
                if (now - lastPosition >= kPositionInterval) {
                    lastPosition = now;
                    WorkerEvent position = Event(WorkerEvent::Kind::Position);
                    position.positionMs = engine_.GetPosition();
                    Send(position);
                }
            } catch (const TMPEGError &failure) {
                return WavFailed(failure.Code());
            } catch (const std::exception &failure) {
                return Failed(QString::fromUtf8(failure.what()));
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        try {
            engine_.Stop(); // finishes the WAV file and puts it in place
        } catch (const TMPEGError &failure) {
            return WavFailed(failure.Code());
        }
        WorkerEvent converted = Event(WorkerEvent::Kind::Converted);
        // The engine limits what goes over full scale: said with the hint of loudness matching.
        converted.loudnessClipped = SamplesAtFullScale(job_.wav);
        Send(converted);
    }

private:
    bool Start() {
        WorkerEvent started = Event(WorkerEvent::Kind::Started);
        if (const QString problem = SongFileProblem(job_.input); !problem.isEmpty()) {
            Failed(problem);
            return false;
        }
        try {
            if (engine_.GetPlayState() > 1) engine_.Close();
            engine_.SetInputFilename(job_.input);
            engine_.Open();
            // A file without a single frame would "play" as silence into an empty WAV file.
            started.lengthMs = engine_.GetLength();
            if (started.lengthMs <= 0) {
                Failed(QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
                return false;
            }
            const WavFormat format = PrepareConversion(engine_, job_.wav);
            started.rate = format.rate;
            started.channels = format.channels;
        } catch (const TMPEGError &failure) {
            // An output failure here is the WAV file's, as a failure to make it would be.
            if (failure.Code() == 1) {
                WavFailed(failure.Code());
            } else {
                Failed(failure.Message());
            }
            return false;
        } catch (const std::exception &failure) {
            Failed(QString::fromUtf8(failure.what()));
            return false;
        }
        // Sent before the WAV file is made: the batch needs the song's size to tell a full disk
        // from another failure to write.
        Send(started);
        try {
            engine_.Play();
        } catch (const TMPEGError &failure) {
            WavFailed(failure.Code());
            return false;
        } catch (const std::exception &failure) {
            Failed(QString::fromUtf8(failure.what()));
            return false;
        }
        return true;
    }

    void Failed(const QString &message) {
        Discard();
        WorkerEvent failed = Event(WorkerEvent::Kind::Failed);
        failed.message = message;
        Send(failed);
    }

    void WavFailed(int engineCode) {
        Discard();
        WorkerEvent failed = Event(WorkerEvent::Kind::WavFailed);
        failed.engineCode = engineCode;
        Send(failed);
    }

    // Removed before the engine stops, so that it cannot put a cut file in place.
    void Discard() {
        for (const QString &part : UnfinishedWavFiles(job_.wav))
            ::unlink(NativePath(part).constData());
        try {
            engine_.Stop();
        } catch (const std::exception &) {
            // A stream that failed has nothing left to finish.
        }
    }

    WorkerEvent Event(WorkerEvent::Kind kind) const {
        WorkerEvent event;
        event.kind = kind;
        event.song = job_.song;
        return event;
    }

    void Send(const WorkerEvent &event) {
        const QByteArray line = EncodeEvent(event);
        std::fwrite(line.constData(), 1, size_t(line.size()), events_);
        std::fflush(events_);
    }

    TQuiver2 &engine_;
    std::FILE *events_;
    ConversionJob job_;
};

} // namespace

WavFormat PrepareConversion(TQuiver2 &engine, const QString &wav) {
    // The header's channel mode 3 is the single channel; the engine writes the others as stereo.
    constexpr int kSingleChannelMode = 3;
    engine.SetPlayPriority(3);
    engine.SetOutputMode(OP_WaveFile);
    engine.SetOutputFilename(wav);
    const Quiver2EntryPoints &facts = engine.EntryPoints();
    WavFormat format;
    const int rate = facts.MPEG_GetFrequency ? facts.MPEG_GetFrequency() : 0;
    if (rate > 0) format.rate = rate;
    const int mode = facts.MPEG_GetChannels ? facts.MPEG_GetChannels() : 0;
    format.channels = mode == kSingleChannelMode ? 1 : 2;
    return format;
}

int RunConversionWorker(TQuiver2 &engine, std::FILE *jobs, std::FILE *events,
                        PipelineJobRunner pipelineJobs) {
    Worker worker(engine, events);
    QByteArray line;
    for (int c; (c = std::fgetc(jobs)) != EOF;) {
        if (c != '\n') {
            line.append(char(c));
            continue;
        }
        const std::optional<ConversionJob> job = DecodeJob(line);
        line.clear();
        if (!job) return 2; // not from a batch: nothing sensible to answer
        // Should the window end meanwhile, the watch removes what this job has begun to write.
        BeginJob(job->wav, job->cdFormat);
        const auto jobDone = qScopeGuard([] { EndJob(); });
        // What changes the signal goes through the pipeline; the rest through the engine.
        if (job->loudness.step == LoudnessJob::Step::None && !job->cdFormat) {
            worker.Convert(*job);
            continue;
        }
        // The pipeline decodes with an engine of its own: the component's stream is let go.
        try {
            if (engine.GetPlayState() > 1) engine.Close();
        } catch (const std::exception &) {
        }
        const auto send = [events](const WorkerEvent &event) {
            const QByteArray text = EncodeEvent(event);
            std::fwrite(text.constData(), 1, size_t(text.size()), events);
            std::fflush(events);
        };
        if (pipelineJobs) {
            pipelineJobs(*job, send);
        } else {
            WorkerEvent failed;
            failed.kind = WorkerEvent::Kind::Failed;
            failed.song = job->song;
            failed.message =
                QCoreApplication::translate("ConvertWorker", "這個轉檔程序不能調整音量, 也不能轉成 CD 格式");
            send(failed);
        }
    }
    try {
        if (engine.GetPlayState() > 1) engine.Close();
    } catch (const std::exception &) {
    }
    return 0;
}

} // namespace kestrel
