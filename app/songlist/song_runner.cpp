// SPDX-License-Identifier: MIT
#include "songlist/song_runner.h"

#include "binding/quiver2_component.h"
#include "songlist/cd_audio.h"
#include "songlist/conversion_workers.h"
#include "songlist/convert_worker.h"
#include "songlist/leftover_files.h"
#include "songlist/song_file_problem.h"
#include "songlist/song_paths.h"
#include "songlist/wav_clipping.h"
#include "songlist/wav_failure.h"
#include "songlist/wav_size_limit.h"
#include "util/native_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kestrel {

SongRunner::SongRunner(TQuiver2 &engine, QObject *parent) : QObject(parent), engine_(engine) {
    engine_.SetOnEndStream([this] { SongEnd(); });
    engine_.SetOnPosUpdate([this](int) { PositionUpdate(); });
    engine_.SetOnStreamError([this](const TMPEGError &error) { return StreamFailed(error); });
}

SongRunner::~SongRunner() = default;

void SongRunner::SetWorkers(int concurrency, const QString &program, const QStringList &arguments) {
    concurrency_ = std::max(1, concurrency);
    if (program != workerProgram_ || arguments != workerArguments_) {
        if (workers_ && workers_->Running()) workers_->Stop();
        workers_.reset();
    }
    workerProgram_ = program;
    workerArguments_ = arguments;
}

QString SongRunner::SongNumberText() const {
    return QString::number(currentSong_).rightJustified(2, u'0');
}

void SongRunner::Run(const QStringList &songs, bool converting, const QString &wavFolder,
                     const QString &prefix) {
    if (converting_ && songRunning_) DiscardUnfinishedWav(false);
    if (workers_ && workers_->Running()) workers_->Stop();
    songRunning_ = false;
    inWorkers_ = false;
    songQueue_ = songs;
    converting_ = converting;
    report_.Clear();
    convertedHere_.clear();
    BatchWavNames batch;
    if (converting) {
        batch = AssignWavNames(songs, wavFolder, prefix);
        // What a batch killed before left in the folder goes before this one writes there.
        RemoveLeftoversOfEndedProcesses(wavFolder);
    }
    wavNames_ = batch.names;
    report_.SetRenamed(batch.renamed);
    // One song gains nothing from a worker; an engine that did not load fails each song here as
    // it always has. CD audio is always made in a worker, even one song at a time: after the
    // engine, the CD stage resamples the whole song at once, which would hold up the window for
    // seconds if it ran here, and a worker that is stopped is simply ended with what it wrote.
    // Loudness matching decodes to floats, which only the worker does: with it on the batch goes
    // to the workers too, even for one song or with 同時轉檔數 1 (one worker then).
    const bool matching = loudness_.mode != loudness::Mode::Off;
    const bool workersWanted = cdFormat_ || matching || (concurrency_ > 1 && songs.size() > 1);
    if (converting && workersWanted && !workerProgram_.isEmpty() && engine_.EngineLoaded())
        RunInWorkers();
    else if (!songQueue_.isEmpty())
        StartSong(1);
}

void SongRunner::RunInWorkers() {
    inWorkers_ = true;
    currentSong_ = 1;
    // What played before has to stop; the workers have engines of their own.
    try {
        if (engine_.GetPlayState() > 1) engine_.Close();
    } catch (const std::exception &) {
    }
    if (!workers_) {
        workers_ = std::make_unique<ConversionWorkers>(workerProgram_, workerArguments_);
        connect(workers_.get(), &ConversionWorkers::progressed, this, &SongRunner::WorkersProgressed);
        connect(workers_.get(), &ConversionWorkers::finished, this, &SongRunner::WorkersFinished);
    }
    workers_->Run(songQueue_, wavNames_, concurrency_, cdFormat_, loudness_);
    if (!workers_->Running()) return; // finished at once
    emit songStarted(1, workers_->Batch()->StatusText(0), true);
    WorkersProgressed();
}

void SongRunner::WorkersProgressed() {
    const ParallelBatch *batch = workers_->Batch();
    currentSong_ = std::min(batch->FinishedSongs() + 1, batch->SongCount());
    emit batchProgress(batch->StatusText(workers_->ElapsedMs()), int(batch->Fraction() * 1000 + 0.5));
}

void SongRunner::WorkersFinished() {
    const ParallelBatch *batch = workers_->Batch();
    const QStringList renamed = report_.Renamed();
    report_.Clear();
    report_.SetRenamed(renamed);
    batch->FillReport(report_);
    NoteWavFiles();
    if (workers_->AlbumLoudness())
        report_.SetAlbumLoudness(FormatAlbumLoudnessLine(*workers_->AlbumLoudness()));
    emit progressPosition(0);
    emit queueFinished(true);
}

int SongRunner::ConvertedCount() const {
    if (!inWorkers_ || !workers_ || !workers_->Batch()) return int(report_.ConvertedSongs().size());
    BatchReport sofar;
    workers_->Batch()->FillReport(sofar);
    return int(sofar.ConvertedSongs().size());
}

QString SongRunner::WavFileNameOf(int n) const {
    return n >= 1 && n <= wavNames_.size() ? wavNames_[n - 1] : QString();
}

void SongRunner::StartSong(int n) {
    // A loop, not a chain of calls, so that a long run of broken songs costs no stack.
    for (; n <= songQueue_.size(); ++n) {
        const StartResult result = TryStart(n);
        if (result == StartResult::Started) return;
        if (result == StartResult::BatchEnded) break;
    }
    Finish();
}

SongRunner::StartResult SongRunner::TryStart(int n) {
    currentSong_ = n;
    songRunning_ = false;
    wavInPlace_ = false;
    const QString song = songQueue_[n - 1];
    // A song deleted (or replaced by something that is no file) since it was listed is said in
    // the list's words, not as the engine's failure to read a stream.
    if (const QString problem = SongFileProblem(song); !problem.isEmpty()) {
        report_.Failed(song, problem);
        emit songSkipped(song, problem);
        return StartResult::Skipped;
    }
    try {
        if (engine_.GetPlayState() > 1) engine_.Close();
        engine_.SetInputFilename(song);
        engine_.Open();
        // The engine opens a file without a single frame and would "play" it as silence; such a
        // file is no song, and converting it would leave an empty WAV file behind.
        const int length = engine_.GetLength();
        if (length <= 0) {
            report_.Failed(song, QCoreApplication::translate("ConvertWorker", kNoAudioMessage));
            return StartResult::Skipped;
        }
        if (!converting_) {
            engine_.SetPlayPriority(6);
            engine_.SetOutputMode(OP_WaveMapper);
            emit songStarted(
                n, QCoreApplication::translate("SongRunner", "正在播放 %1").arg(SongFileName(song)), false);
        } else {
            const WavFormat format = PrepareConversion(engine_, WavFileNameOf(n));
            wavBytesNeeded_ = WavBytesNeeded(length, format.rate, format.channels);
            emit songStarted(
                n, QCoreApplication::translate("SongRunner", "正在處理 %1").arg(SongFileName(song)), true);
        }
        emit progressRange(length / 1000, engine_.GetPosition() / 1000);
    } catch (const std::exception &failure) {
        report_.Failed(song, QString::fromUtf8(failure.what()));
        return StartResult::Skipped;
    }
    try {
        engine_.Play();
    } catch (const TMPEGError &failure) {
        if (converting_) return WavFailed(n, failure.Code());
        report_.Failed(song, failure.Message());
        return StartResult::Skipped;
    } catch (const std::exception &failure) {
        report_.Failed(song, QString::fromUtf8(failure.what()));
        return StartResult::Skipped;
    }
    // An engine that writes through a temporary file has made it by now; without one the WAV
    // name itself is being written.
    if (converting_) wavInPlace_ = UnfinishedWavFiles(WavFileNameOf(n)).isEmpty();
    songRunning_ = true;
    return StartResult::Started;
}

SongRunner::StartResult SongRunner::WavFailed(int n, int engineCode) {
    const QString song = songQueue_[n - 1];
    DiscardUnfinishedWav(false);
    const WavFailureVerdict verdict = JudgeWavFailure(WavFileNameOf(n), wavBytesNeeded_, engineCode);
    if (!verdict.songReason.isEmpty()) report_.Failed(song, verdict.songReason);
    if (verdict.batchEndReason.isEmpty()) return StartResult::Skipped;
    report_.Ended(verdict.batchEndReason, songQueue_.mid(verdict.songReason.isEmpty() ? n - 1 : n));
    return StartResult::BatchEnded;
}

void SongRunner::DiscardUnfinishedWav(bool songFinished) {
    songRunning_ = false;
    if (songFinished) return;
    const QString wav = WavFileNameOf(currentSong_);
    // Removed before the engine stops, so that it cannot put the cut file in place.
    for (const QString &part : UnfinishedWavFiles(wav))
        ::unlink(NativePath(part).constData());
    StopQuietly();
    if (wavInPlace_) ::unlink(NativePath(wav).constData());
    wavInPlace_ = false;
}

void SongRunner::StopQuietly() {
    try {
        engine_.Stop();
    } catch (const std::exception &) {
        // A stream that failed, or whose file was taken away, has nothing left to finish.
    }
}

void SongRunner::SongEnd() {
    if (converting_ && songRunning_) {
        report_.Converted(songQueue_[currentSong_ - 1], WavFileNameOf(currentSong_));
        convertedHere_.insert(currentSong_);
    }
    songRunning_ = false;
    if (songQueue_.size() >= currentSong_ + 1)
        StartSong(currentSong_ + 1);
    else
        Finish();
}

bool SongRunner::StreamFailed(const TMPEGError &error) {
    if (!converting_ || !songRunning_) return false;
    songRunning_ = false;
    if (WavFailed(currentSong_, error.Code()) == StartResult::BatchEnded)
        Finish();
    else
        StartSong(currentSong_ + 1);
    return true;
}

void SongRunner::NoteWavFiles() {
    // Only the header is read: a file cut at 4 GiB is no success, whichever way it was made.
    QStringList cut;
    for (const QString &wav : report_.ConvertedWavs())
        cut += CutAtSizeLimit(wav);
    report_.SetCutAtSizeLimit(cut);
    // Without a worker program a CD-format batch is converted here, as it comes from the engine.
    if (cdFormat_ && inWorkers_) return;
    QStringList notCd;
    for (const QString &wav : report_.ConvertedWavs()) {
        const QString format = NonCdFormat(wav);
        if (!format.isEmpty()) notCd << QStringLiteral("%1 (%2)").arg(SongFileName(wav), format);
    }
    report_.SetNotCdFormat(notCd);
}

void SongRunner::Finish() {
    songRunning_ = false;
    StopQuietly();
    if (converting_) NoteWavFiles();
    // Every WAV file is in place now: the samples the engine limited at full scale are counted
    // for the completion message, as the workers count them.
    for (int n = 1; converting_ && n <= songQueue_.size(); ++n) {
        if (!convertedHere_.contains(n)) continue;
        const qint64 clipped = SamplesAtFullScale(WavFileNameOf(n));
        if (clipped > 0)
            report_.Loudness(songQueue_[n - 1], FormatLoudnessLine(std::nullopt, clipped), false);
    }
    convertedHere_.clear();
    emit progressPosition(0);
    emit queueFinished(converting_);
}

void SongRunner::PositionUpdate() {
    try {
        emit progressPosition(engine_.GetPosition() / 1000);
    } catch (const std::exception &) {
        // A position that cannot be read leaves the bar where it is.
    }
}

void SongRunner::Next() {
    try {
        if (engine_.GetPlayState() != 3) return;
    } catch (const std::exception &) {
        return;
    }
    if (converting_ || songQueue_.size() < currentSong_ + 1) return;
    StartSong(currentSong_ + 1);
}

void SongRunner::Stop() {
    if (workers_ && workers_->Running()) {
        workers_->Stop();
        return;
    }
    if (converting_ && songRunning_) {
        bool finished = false;
        try {
            finished = engine_.GetEndOfStream();
        } catch (const std::exception &) {
            // Unknown: treated as cut short.
        }
        DiscardUnfinishedWav(finished);
    }
    engine_.Stop();
}

} // namespace kestrel
