// SPDX-License-Identifier: MIT
// The song runner: plays a queue of songs through the sound device, or converts it into WAV files,
// one song after the other, driven by the engine component's end-of-stream event.
#pragma once

#include "loudness/gain_decision.h"

#include "songlist/batch_report.h"
#include "songlist/convert_worker_protocol.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TMPEGError;
class TQuiver2;

namespace kestrel {

class ConversionWorkers;

class SongRunner : public QObject {
    Q_OBJECT
public:
    // Binds the component's two events to the runner; the component must outlive the runner's use.
    explicit SongRunner(TQuiver2 &engine, QObject *parent = nullptr);
    ~SongRunner() override;

    // The queue of full song paths, 1-based CurrentSong (0 before the first start).
    const QStringList &SongQueue() const { return songQueue_; }
    int CurrentSong() const { return currentSong_; }
    QString SongNumberText() const;
    bool Converting() const { return converting_; }

    // Starts playing (converting = false) or converting `songs` from the first one. The WAV
    // folder and the prefix are used only for converting. A conversion in progress is abandoned
    // as by Stop.
    void Run(const QStringList &songs, bool converting, const QString &wavFolder = QString(),
             const QString &prefix = QString());
    // A batch of several songs converts `concurrency` songs at once in worker processes started
    // as `program` with `arguments`; a concurrency of 1, or no program, converts in this process.
    void SetWorkers(int concurrency, const QString &program, const QStringList &arguments);
    // Whether batches write CD audio (44.1 kHz, 16 bits, two channels). Without it, the
    // completion message names the WAV files that are not CD audio.
    void SetCdFormat(bool cdFormat) { cdFormat_ = cdFormat; }
    bool CdFormat() const { return cdFormat_; }
    // Loudness matching of the conversions that follow (off by default).
    void SetLoudness(const loudness::Settings &matching) { loudness_ = matching; }
    // Whether the current or last batch ran in worker processes.
    bool InWorkers() const { return inWorkers_; }

    // Next: only while a song plays (not converting) and a later song is queued.
    void Next();
    // Stops the engine; the queue and the current song keep their values. A song being converted
    // leaves no WAV file: what was written of it is removed, and a file that had its name before
    // stays as it was (with an engine that writes through a temporary file).
    void Stop();

    // Starts queue entry n (1-based). A song that cannot be started is noted and skipped, and the
    // runner goes on with the next one; after the last one the queue is finished. A WAV file
    // that cannot be written for a reason that every later song meets too (a full disk, a
    // missing folder) ends the batch.
    void StartSong(int n);
    // The component's OnEndStream.
    void SongEnd();
    // The component's OnPosUpdate.
    void PositionUpdate();
    // The component's OnStreamError: a conversion that failed while it ran. Playing leaves the
    // error to the application.
    bool StreamFailed(const TMPEGError &error);

    // The outcome of the current or last batch.
    const BatchReport &Report() const { return report_; }
    // Songs of the current or last batch whose WAV files are complete, also while it runs or
    // once it was stopped.
    int ConvertedCount() const;

    // The WAV file of queue entry n (1-based) in the current batch.
    QString WavFileNameOf(int n) const;

signals:
    // Song n is open and about to start; `caption` is the status text ("正在播放 ..." or "正在處理 ...").
    void songStarted(int n, const QString &caption, bool converting);
    // Song `song` was not started because its file cannot be opened (`reason`: "找不到檔案" …).
    void songSkipped(const QString &song, const QString &reason);
    // The progress bar: whole seconds.
    void progressRange(int maximumSeconds, int positionSeconds);
    void progressPosition(int positionSeconds);
    // The queue is done: after its last song, or when a failure ended the batch. Report() tells
    // what became of every song.
    void queueFinished(bool converting);
    // A batch in worker processes: the status text (the batch's song count, the songs being
    // converted, the time left) and the share of the batch's duration done, in thousandths.
    void batchProgress(const QString &text, int permille);

private:
    enum class StartResult { Started, Skipped, BatchEnded };
    StartResult TryStart(int n);
    // Notes a WAV file of song n that could not be written, with the reason the file system
    // gives; removes what was written of it.
    StartResult WavFailed(int n, int engineCode);
    void DiscardUnfinishedWav(bool songFinished);
    void StopQuietly();
    void Finish();
    void RunInWorkers();
    void WorkersProgressed();
    void WorkersFinished();
    // What the completion message says of the converted files: those cut at the size limit, and
    // without CD format those that are not CD audio.
    void NoteWavFiles();

    TQuiver2 &engine_;
    QStringList songQueue_;
    QStringList wavNames_;
    BatchReport report_;
    int currentSong_ = 0;
    bool converting_ = false;
    // A song has been started and has neither ended, failed nor been stopped.
    bool songRunning_ = false;
    // The engine wrote the current WAV file under its own name instead of a temporary file.
    bool wavInPlace_ = false;
    qint64 wavBytesNeeded_ = 0;
    int concurrency_ = 1;
    loudness::Settings loudness_;
    QSet<int> convertedHere_; // songs (1-based) this process converted in the batch so far
    QString workerProgram_;
    QStringList workerArguments_;
    std::unique_ptr<ConversionWorkers> workers_;
    bool inWorkers_ = false;
    bool cdFormat_ = false;
};

} // namespace kestrel
