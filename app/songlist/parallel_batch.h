// SPDX-License-Identifier: MIT
// The bookkeeping of a batch that converts several songs at once: which song starts next, what
// became of each, how far the batch has come (weighted by the songs' durations) and how long it
// has left. No processes here; conversion_workers drives it. Every worker event lands here, so
// nothing walks all songs per event: the sums the progress needs are kept up to date as each song
// changes, and only the few songs running are looked at (a batch of 10,000 short songs sends some
// 30,000 events).
#pragma once

#include "loudness/gain_decision.h"
#include "songlist/batch_report.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <set>

namespace kestrel {

class ParallelBatch {
public:
    enum class SongState { Waiting, Running, Converted, Failed, NotStarted };

    // `fileBytes` estimates each song's duration until its worker tells the real one.
    ParallelBatch(const QStringList &songs, const QStringList &wavNames, const QList<qint64> &fileBytes,
                  int concurrency);

    // The workers worth starting: no more than the songs.
    int Workers() const;
    // The next song to start (0-based, in queue order), now running; nothing when every song has
    // started or the batch has ended. Songs failed before they started (an album's song that
    // could not be measured) are passed over.
    std::optional<int> TakeNext();

    void Started(int song, qint64 lengthMs);
    void Position(int song, qint64 positionMs);
    void Converted(int song);
    // A song converted with loudness matching: its gain (none with the option off) and clipped
    // samples, for the completion message's table.
    void LoudnessResult(int song, const std::optional<loudness::TrackGain> &gain, qint64 clipped);
    void Failed(int song, const QString &reason);
    // A failure that ends the batch: every song waiting or running is not started (and so is
    // `song` itself when `songFailed` is false; -1 for none). Returns the other songs that were
    // running.
    QList<int> End(const QString &why, int song, bool songFailed);

    bool Finished() const { return waitingOrRunning_ == 0; }
    bool EndedEarly() const { return !endedBecause_.isEmpty(); }
    SongState State(int song) const { return songs_[song].state; }
    const QString &Reason(int song) const { return songs_[song].reason; }
    // The songs converted or failed so far.
    int FinishedSongs() const { return finished_; }
    QList<int> RunningSongs() const { return QList<int>(running_.begin(), running_.end()); }
    int SongCount() const { return int(songs_.size()); }
    const QString &Song(int song) const { return songs_[song].path; }
    const QString &WavName(int song) const { return songs_[song].wav; }

    // The song's duration as known, or as its file size suggests.
    qint64 EstimatedMs(int song) const { return qint64(Weight(songs_[song])); }
    // The share of the batch's duration converted, 0..1.
    double Fraction() const;
    // The time left, from the time taken so far; nothing while too little is done to tell.
    std::optional<qint64> RemainingMs(qint64 elapsedMs) const;
    // "第 3 / 20 首  正在處理 a.mp3 (40%)、b.mp3 (12%)  剩餘時間 0:42": the song the batch has come
    // to (those finished, plus one), the songs being converted (the first three, then "等 N 首"
    // with the count of them all) and the time left.
    QString StatusText(qint64 elapsedMs) const;

    // The outcome in queue order, as the one-process batch reports it.
    void FillReport(BatchReport &report) const;

private:
    struct Entry {
        QString path;
        QString wav;
        qint64 bytes = 0;
        qint64 lengthMs = -1; // unknown until started
        qint64 positionMs = 0;
        SongState state = SongState::Waiting;
        QString reason;
        bool loudnessKnown = false;
        std::optional<loudness::TrackGain> loudnessGain;
        qint64 loudnessClipped = 0;
    };
    double Weight(const Entry &song) const;
    double BytesPerMs() const;
    // Takes the song's share out of the sums, or puts it back, around every change to it.
    void Count(const Entry &song, int sign);
    template <typename Change> void Update(int song, Change change);

    QList<Entry> songs_;
    int concurrency_ = 1;
    int next_ = 0;
    QString endedBecause_;

    // The sums over all songs, in whole milliseconds and bytes, so they stay exact however often
    // a song is taken out and put back.
    qint64 rateMs_ = 0, rateBytes_ = 0;             // songs of known length and size: the bytes a ms takes
    qint64 knownMs_ = 0, unknownBytes_ = 0;         // every song: its length, or its size until known
    qint64 doneKnownMs_ = 0, doneUnknownBytes_ = 0; // the same over the songs converted or failed
    int finished_ = 0;
    int waitingOrRunning_ = 0;
    std::set<int> running_; // in queue order
};

// "m:ss", or "h:mm:ss" from an hour on.
QString DurationText(qint64 ms);

} // namespace kestrel
