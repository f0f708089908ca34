// SPDX-License-Identifier: MIT
#include "songlist/conversion_workers.h"

#include "loudness/gating_blocks.h"
#include "songlist/cd_audio.h"
#include "songlist/convert_worker.h"
#include "songlist/leftover_files.h"
#include "songlist/wav_failure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace kestrel {

namespace {

// What the completion message says of a song whose worker ended before the song did.
const char *const kWorkerEnded = QT_TRANSLATE_NOOP("ConversionWorkers", "轉檔程序意外結束");

} // namespace

ConversionWorkers::ConversionWorkers(const QString &program, const QStringList &arguments, QObject *parent)
    : QObject(parent), program_(program), arguments_(arguments) {}

ConversionWorkers::~ConversionWorkers() {
    Stop();
}

void ConversionWorkers::Run(const QStringList &songs, const QStringList &wavNames, int concurrency,
                            bool cdFormat, const loudness::Settings &matching) {
    Reset(cdFormat, matching, DiscPass::None);
    StartBatch(songs, wavNames, concurrency);
}

void ConversionWorkers::CountDisc(const QStringList &songs, const QStringList &trackNames, int concurrency,
                                  const loudness::Settings &matching) {
    Reset(true, matching, DiscPass::Count);
    StartBatch(songs, trackNames, concurrency);
}

void ConversionWorkers::Reset(bool cdFormat, const loudness::Settings &matching, DiscPass pass) {
    Stop();
    cdFormat_ = cdFormat;
    matching_ = matching;
    measuringAlbum_ = matching.mode == loudness::Mode::Album;
    measured_.clear();
    albumPlan_.reset();
    albumGains_.clear();
    discPass_ = pass;
    cdFrames_.clear();
    clock_.start();
}

void ConversionWorkers::WriteDisc(const std::vector<cdstage::SourcePlacement> &placements) {
    const ParallelBatch counted = *batch_;
    QStringList songs, trackNames;
    for (int song = 0; song < counted.SongCount(); ++song) {
        songs << counted.Song(song);
        trackNames << counted.WavName(song);
    }
    discPass_ = DiscPass::Write;
    measuringAlbum_ = false;
    placements_ = placements;
    StartBatch(songs, trackNames, int(workers_.size()));
}

void ConversionWorkers::StartBatch(const QStringList &songs, const QStringList &wavNames, int concurrency) {
    QList<qint64> bytes;
    for (const QString &song : songs)
        bytes << QFileInfo(song).size();
    batch_ = std::make_unique<ParallelBatch>(songs, wavNames, bytes, concurrency);
    running_ = true;
    while (int(workers_.size()) < batch_->Workers())
        workers_.push_back(std::make_unique<Worker>());
    for (const auto &worker : workers_)
        if (!worker->process) StartWorker(*worker);
    for (const auto &worker : workers_)
        Dispatch(*worker);
    EndWithoutWorkers();
    CheckFinished();
}

void ConversionWorkers::EndWithoutWorkers() {
    const bool anyAlive = std::any_of(workers_.begin(), workers_.end(),
                                      [](const auto &worker) { return worker->process != nullptr; });
    if (running_ && !anyAlive && !batch_->Finished())
        batch_->End(QCoreApplication::translate("ConversionWorkers", "無法啟動轉檔程序 %1。").arg(program_),
                    -1, true);
}

void ConversionWorkers::StartWorker(Worker &worker) {
    worker.process = new QProcess(this);
    worker.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Worker *handle = &worker;
    connect(worker.process, &QProcess::readyReadStandardOutput, this,
            [this, handle] { ReadEvents(*handle); });
    connect(worker.process, &QProcess::finished, this, [this, handle] { WorkerEnded(*handle); });
    connect(worker.process, &QProcess::errorOccurred, this, [this, handle](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        handle->failedToStart = true;
        WorkerEnded(*handle);
    });
    worker.process->start(program_, arguments_);
    // A program that cannot start may have been reported (and the process let go) already.
    if (worker.process) worker.pid = worker.process->processId();
}

void ConversionWorkers::Dispatch(Worker &worker) {
    if (!running_ || !worker.process || worker.song >= 0) return;
    const std::optional<int> song = batch_->TakeNext();
    if (!song) {
        // Nothing left for this worker: its end of input lets it leave (while an album is
        // measured or a disc counted it waits for the songs' conversion).
        if (!measuringAlbum_ && discPass_ != DiscPass::Count) worker.process->closeWriteChannel();
        return;
    }
    worker.song = *song;
    worker.wavBytesNeeded = 0;
    worker.process->write(EncodeJob(
        {*song, batch_->Song(*song), batch_->WavName(*song), cdFormat_, LoudnessOf(*song), DiscOf(*song)}));
}

DiscTrackJob ConversionWorkers::DiscOf(int song) const {
    DiscTrackJob job;
    job.count = discPass_ == DiscPass::Count;
    if (discPass_ == DiscPass::Write) job.placement = placements_.at(size_t(song));
    return job;
}

LoudnessJob ConversionWorkers::LoudnessOf(int song) const {
    LoudnessJob job;
    job.settings = matching_;
    if (matching_.mode == loudness::Mode::Off) return job;
    job.step = measuringAlbum_ ? LoudnessJob::Step::Measure : LoudnessJob::Step::Convert;
    const auto gain = albumGains_.find(song);
    if (gain != albumGains_.end()) job.albumGain = gain->second;
    return job;
}

void ConversionWorkers::DecideAlbum() {
    measuringAlbum_ = false;
    std::vector<int> order;
    std::vector<loudness::TrackMeasurement> tracks;
    std::vector<double> blocks;
    for (const auto &[song, measurement] : measured_) {
        order.push_back(song);
        tracks.push_back(measurement.track);
        blocks.insert(blocks.end(), measurement.blocks.begin(), measurement.blocks.end());
    }
    // The true peaks came with the figures; they count only where the gain brings a song near
    // full scale, as they would if measured then.
    std::vector<loudness::TrackMeasurement> sampled = tracks;
    for (loudness::TrackMeasurement &track : sampled)
        track.truePeak.reset();
    const double albumLoudness = loudness::GatedLoudness(blocks);
    loudness::GainPlan plan = loudness::DecideGains(matching_, sampled, albumLoudness);
    if (plan.NeedsTruePeak()) {
        for (size_t k = 0; k < sampled.size(); ++k)
            if (plan.tracks[k].needsTruePeak) sampled[k].truePeak = tracks[k].truePeak;
        plan = loudness::DecideGains(matching_, sampled, albumLoudness);
    }
    // The report gives each song's output true peak: measured with the figures, it stands in
    // for the sample peak the decision kept where the gain left the song far below full scale.
    for (size_t k = 0; k < plan.tracks.size(); ++k)
        if (!plan.tracks[k].truePeak && tracks[k].truePeak) {
            plan.tracks[k].peakDbfs = loudness::ToDecibels(tracks[k].Peak());
            plan.tracks[k].truePeak = true;
        }
    for (size_t k = 0; k < order.size(); ++k)
        albumGains_[order[k]] = plan.tracks[k];
    albumPlan_ = plan;
}

void ConversionWorkers::ConvertAlbum() {
    DecideAlbum();
    // The songs again, now to be converted; those that could not be measured stay failed.
    const ParallelBatch measuredBatch = *batch_;
    QStringList songs, wavNames;
    QList<qint64> bytes;
    for (int song = 0; song < measuredBatch.SongCount(); ++song) {
        songs << measuredBatch.Song(song);
        wavNames << measuredBatch.WavName(song);
        bytes << QFileInfo(measuredBatch.Song(song)).size();
    }
    batch_ = std::make_unique<ParallelBatch>(songs, wavNames, bytes, int(workers_.size()));
    for (int song = 0; song < measuredBatch.SongCount(); ++song)
        if (measuredBatch.State(song) == ParallelBatch::SongState::Failed)
            batch_->Failed(song, measuredBatch.Reason(song));
    for (const auto &worker : workers_)
        Dispatch(*worker);
    emit progressed();
}

void ConversionWorkers::ReadEvents(Worker &worker) {
    if (!worker.process) return;
    worker.unread += worker.process->readAllStandardOutput();
    for (qsizetype end; running_ && (end = worker.unread.indexOf('\n')) >= 0;) {
        const QByteArray line = worker.unread.left(end);
        worker.unread.remove(0, end + 1);
        const std::optional<WorkerEvent> event = DecodeEvent(line);
        if (event && event->song == worker.song) Handle(worker, *event);
    }
}

void ConversionWorkers::Handle(Worker &worker, const WorkerEvent &event) {
    const int song = event.song;
    switch (event.kind) {
    case WorkerEvent::Kind::Started:
        batch_->Started(song, event.lengthMs);
        worker.wavBytesNeeded = WavBytesNeeded(event.lengthMs, event.rate > 0 ? event.rate : WavFormat().rate,
                                               event.channels > 0 ? event.channels : WavFormat().channels);
        break;
    case WorkerEvent::Kind::Position:
        batch_->Position(song, event.positionMs);
        break;
    case WorkerEvent::Kind::Converted:
        batch_->Converted(song);
        // With the option off only songs that clipped are listed, with the hint.
        if (event.loudnessGain || event.loudnessClipped > 0)
            batch_->LoudnessResult(song, event.loudnessGain, std::max<qint64>(0, event.loudnessClipped));
        worker.song = -1;
        Dispatch(worker);
        break;
    case WorkerEvent::Kind::LoudnessMeasured:
        // Measured: done for the album's first pass (a disc's counted too).
        measured_[song] = event.loudnessMeasurement;
        if (event.cdFrames >= 0) cdFrames_[song] = event.cdFrames;
        batch_->Converted(song);
        worker.song = -1;
        Dispatch(worker);
        break;
    case WorkerEvent::Kind::Counted:
        // A disc's song counted, its own gain decided with Track matching.
        cdFrames_[song] = event.cdFrames;
        if (event.loudnessGain) albumGains_[song] = *event.loudnessGain;
        batch_->Converted(song);
        worker.song = -1;
        Dispatch(worker);
        break;
    case WorkerEvent::Kind::Failed:
        batch_->Failed(song, event.message);
        worker.song = -1;
        Dispatch(worker);
        break;
    case WorkerEvent::Kind::WavFailed: {
        // The songs written at once needed room together: by the time this failure is read, the
        // others that met the full disk may have given their room back already.
        // A worker whose song's facts are not read yet counts with the size its file suggests.
        qint64 bytesNeeded = 0;
        for (const auto &other : workers_)
            if (other->song >= 0)
                bytesNeeded += other->wavBytesNeeded > 0
                                   ? other->wavBytesNeeded
                                   : WavBytesNeeded(batch_->EstimatedMs(other->song), WavFormat().rate,
                                                    WavFormat().channels);
        worker.song = -1;
        const WavFailureVerdict verdict =
            JudgeWavFailure(batch_->WavName(song), bytesNeeded, event.engineCode);
        if (!verdict.songReason.isEmpty()) batch_->Failed(song, verdict.songReason);
        if (verdict.batchEndReason.isEmpty()) {
            Dispatch(worker);
            break;
        }
        // The other workers would meet the same failure: they stop where they are.
        for (const auto &other : workers_)
            if (other->song >= 0) Kill(*other);
        batch_->End(verdict.batchEndReason, song, !verdict.songReason.isEmpty());
        break;
    }
    }
    emit progressed();
    CheckFinished();
}

void ConversionWorkers::WorkerEnded(Worker &worker) {
    if (!worker.process) return;
    ReadEvents(worker);
    QProcess *process = worker.process;
    worker.process = nullptr;
    process->deleteLater();
    if (running_ && worker.failedToStart) {
        // Every worker would fail alike: the batch ends before its songs.
        for (const auto &other : workers_)
            Kill(*other);
        batch_->End(QCoreApplication::translate("ConversionWorkers", "無法啟動轉檔程序 %1。").arg(program_),
                    worker.song, false);
        worker.song = -1;
        emit progressed();
    } else if (running_ && worker.song >= 0) {
        // The song it was on is lost with the worker; the ones after it go to a new worker.
        RemoveUnfinished(batch_->WavName(worker.song), worker.pid);
        batch_->Failed(worker.song, QCoreApplication::translate("ConversionWorkers", kWorkerEnded));
        worker.song = -1;
        if (!batch_->Finished()) {
            StartWorker(worker);
            Dispatch(worker);
        }
        emit progressed();
    }
    EndWithoutWorkers();
    CheckFinished();
}

void ConversionWorkers::Kill(Worker &worker) {
    if (!worker.process) return;
    QProcess *process = worker.process;
    worker.process = nullptr;
    process->disconnect(this);
    process->kill();
    process->waitForFinished(5000);
    process->deleteLater();
    // A song it finished just before is kept as converted.
    worker.unread += process->readAllStandardOutput();
    for (const QByteArray &line : worker.unread.split('\n')) {
        const std::optional<WorkerEvent> event = DecodeEvent(line);
        if (running_ && event && event->kind == WorkerEvent::Kind::Converted && event->song == worker.song)
            batch_->Converted(worker.song);
    }
    worker.unread.clear();
    // Killed, the worker could not remove its temporary files: they bear its process id.
    if (worker.song >= 0) RemoveUnfinished(batch_->WavName(worker.song), worker.pid);
    worker.song = -1;
}

void ConversionWorkers::RemoveUnfinished(const QString &wav, qint64 pid) const {
    RemoveJobLeftovers(wav, cdFormat_, pid);
}

void ConversionWorkers::Stop() {
    for (const auto &worker : workers_)
        Kill(*worker);
    workers_.clear();
    running_ = false;
}

void ConversionWorkers::CheckFinished() {
    if (!running_ || !batch_->Finished()) return;
    if (measuringAlbum_ && !batch_->EndedEarly() && !measured_.empty()) {
        if (discPass_ == DiscPass::Count) {
            DecideAlbum(); // the disc is planned before its songs are converted
        } else {
            ConvertAlbum();
            if (!batch_->Finished()) return;
        }
    }
    running_ = false;
    // After a disc's first pass the workers wait for its second; else they leave by themselves
    // at the end of their input.
    if (discPass_ != DiscPass::Count)
        for (const auto &worker : workers_)
            if (worker->process) {
                worker->process->disconnect(this);
                worker->process->closeWriteChannel();
            }
    emit finished();
}

} // namespace kestrel
