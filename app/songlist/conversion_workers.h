// SPDX-License-Identifier: MIT
// A batch conversion in worker processes (kestrel-worker), several songs at once. The WAV names
// are decided before any worker starts, so parallel workers never reach for the same name. A
// WAV file that cannot be written for a reason every later song meets too (a full disk, a missing
// folder) ends the batch: the songs not yet started stay so and the running workers are stopped.
// Stopping ends every worker; the parent, which knows their process ids, removes what each had
// begun to write.
#pragma once

#include "songlist/convert_worker_protocol.h"
#include "songlist/parallel_batch.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace kestrel {

class ConversionWorkers : public QObject {
    Q_OBJECT
public:
    ConversionWorkers(const QString &program, const QStringList &arguments, QObject *parent = nullptr);
    ~ConversionWorkers() override;

    // Converts `songs` into `wavNames` (same order) with up to `concurrency` workers; with
    // `cdFormat` the WAV files are CD audio. With loudness matching on, each worker measures its
    // song and converts it with the gain (Track); for an album every song is measured first, then
    // the one gain decided (loudness::DecideGains over the blocks of all songs gated together) and
    // the songs converted.
    void Run(const QStringList &songs, const QStringList &wavNames, int concurrency, bool cdFormat = false,
             const loudness::Settings &matching = {});
    // A disc's first pass over `songs` (`trackNames` name their track files): each song's CD
    // audio counted, nothing written; with matching each song measured, its gain decided (Track)
    // or the album's once every song is (Album). finished() follows, CdFrames() then holds each
    // counted song's length; the workers stay for the second pass.
    void CountDisc(const QStringList &songs, const QStringList &trackNames, int concurrency,
                   const loudness::Settings &matching = {});
    // The second pass: each song's CD audio, with the gain the first pass decided, written
    // straight into `placements[song]` in the disc's files. finished() follows.
    void WriteDisc(const std::vector<cdstage::SourcePlacement> &placements);
    // The CD frames of each song the disc's first pass counted.
    const std::map<int, qint64> &CdFrames() const { return cdFrames_; }

    // Ends every worker and removes the unfinished WAV files; no finished() follows.
    void Stop();
    bool Running() const { return running_; }

    // The album's gains of the last Run, once decided (Album mode only).
    const std::optional<loudness::GainPlan> &AlbumLoudness() const { return albumPlan_; }

    // The batch of the last Run, or null before the first.
    const ParallelBatch *Batch() const { return batch_.get(); }
    qint64 ElapsedMs() const { return clock_.isValid() ? clock_.elapsed() : 0; }

signals:
    // A song started, moved on or ended.
    void progressed();
    // Every song is done, or a failure ended the batch.
    void finished();

private:
    struct Worker {
        QProcess *process = nullptr;
        qint64 pid = 0;
        int song = -1; // the job it works on, -1 when idle
        qint64 wavBytesNeeded = 0;
        QByteArray unread;
        bool failedToStart = false;
    };

    void StartWorker(Worker &worker);
    void Dispatch(Worker &worker);
    void ReadEvents(Worker &worker);
    void Handle(Worker &worker, const WorkerEvent &event);
    void WorkerEnded(Worker &worker);
    // Ends the process of `worker` and removes what it was writing.
    void Kill(Worker &worker);
    // Removes what the worker of process `pid` left of `wav` when it ended part way.
    void RemoveUnfinished(const QString &wav, qint64 pid) const;
    // Ends the batch when no worker is left to take its songs.
    void EndWithoutWorkers();
    void CheckFinished();
    LoudnessJob LoudnessOf(int song) const;
    DiscTrackJob DiscOf(int song) const;
    enum class DiscPass { None, Count, Write };
    void Reset(bool cdFormat, const loudness::Settings &matching, DiscPass pass);
    // A new batch of the songs on the workers there are (started again where one is gone).
    void StartBatch(const QStringList &songs, const QStringList &wavNames, int concurrency);
    // The album measured: its gains decided.
    void DecideAlbum();
    // And the songs converted with them.
    void ConvertAlbum();

    QString program_;
    QStringList arguments_;
    std::unique_ptr<ParallelBatch> batch_;
    std::vector<std::unique_ptr<Worker>> workers_;
    QElapsedTimer clock_;
    bool running_ = false;
    bool cdFormat_ = false;
    loudness::Settings matching_;
    bool measuringAlbum_ = false;
    std::map<int, LoudnessMeasurement> measured_;
    std::optional<loudness::GainPlan> albumPlan_;
    std::map<int, loudness::TrackGain> albumGains_; // the album's, or a disc's decided in its first pass
    DiscPass discPass_ = DiscPass::None;
    std::vector<cdstage::SourcePlacement> placements_;
    std::map<int, qint64> cdFrames_;
};

} // namespace kestrel
