// SPDX-License-Identifier: MIT
#include "songlist/parallel_batch.h"

#include "songlist/song_paths.h"
#include "songlist/wav_size_limit.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestrel {

namespace {

// 128 kbit/s: the bytes of a millisecond of a typical song, for durations not yet known.
constexpr double kTypicalBytesPerMs = 16.0;
// Below this share done, a time left would be a guess.
constexpr double kLeastFractionForEstimate = 0.02;
// The songs being converted that the status line names.
constexpr qsizetype kMostNamesShown = 3;

} // namespace

// wavNames and fileBytes are matched to songs by index. Where either list is shorter, value()
// gives an empty name or 0 bytes, so a song without a size weighs nothing until its length is
// known.
ParallelBatch::ParallelBatch(const QStringList &songs, const QStringList &wavNames,
                             const QList<qint64> &fileBytes, int concurrency)
    : concurrency_(std::max(1, concurrency)) {
    songs_.reserve(songs.size());
    for (qsizetype i = 0; i < songs.size(); ++i) {
        Entry song;
        song.path = songs[i];
        song.wav = wavNames.value(i);
        song.bytes = std::max<qint64>(0, fileBytes.value(i));
        songs_ << song;
        // Every song enters the sums here once, as waiting and of unknown length; from then on
        // Update keeps them right.
        Count(songs_.back(), +1);
    }
}

// Adds the song's share to each sum with sign +1 and removes it with -1. The two calls cancel only
// if length, size and state are the same in both, so those three fields may change only inside
// Update. For example, when a waiting song of 4,800,000 bytes turns out to last 200,000 ms,
// unknownBytes_ loses the bytes, knownMs_ gains the milliseconds, and the rate sums gain both, 24
// bytes per ms.
void ParallelBatch::Count(const Entry &song, int sign) {
    if (song.lengthMs > 0 && song.bytes > 0) {
        rateMs_ += sign * song.lengthMs;
        rateBytes_ += sign * song.bytes;
    }
    // Zero is a known length; only -1 leaves the song counted by its size.
    const bool known = song.lengthMs >= 0;
    (known ? knownMs_ : unknownBytes_) += sign * (known ? song.lengthMs : song.bytes);
    switch (song.state) {
    case SongState::Waiting:
    case SongState::Running:
        waitingOrRunning_ += sign;
        break;
    case SongState::Converted:
    case SongState::Failed:
        finished_ += sign;
        (known ? doneKnownMs_ : doneUnknownBytes_) += sign * (known ? song.lengthMs : song.bytes);
        break;
    // A song not started stays in the totals but never in the done sums, so ending early does not
    // push the progress up.
    case SongState::NotStarted:
        break;
    }
}

// Takes the song out of the sums as it was, changes it, and puts it back as it is now. running_
// follows from the new state, so callers never touch it themselves.
template <typename Change> void ParallelBatch::Update(int song, Change change) {
    Entry &entry = songs_[song];
    Count(entry, -1);
    change(entry);
    Count(entry, +1);
    if (entry.state == SongState::Running)
        running_.insert(song);
    else
        running_.erase(song);
}

int ParallelBatch::Workers() const {
    return std::min(concurrency_, int(songs_.size()));
}

std::optional<int> ParallelBatch::TakeNext() {
    // next_ only moves forward; a song that failed while still waiting is skipped here for good.
    while (next_ < songs_.size() && songs_[next_].state != SongState::Waiting)
        ++next_;
    if (EndedEarly() || next_ >= songs_.size()) return std::nullopt;
    Update(next_, [](Entry &entry) { entry.state = SongState::Running; });
    return next_++;
}

void ParallelBatch::Started(int song, qint64 lengthMs) {
    // A negative length becomes 0, since -1 would put the song back among those of unknown length.
    Update(song, [lengthMs](Entry &entry) { entry.lengthMs = std::max<qint64>(0, lengthMs); });
}

void ParallelBatch::Position(int song, qint64 positionMs) {
    // Written without Update because no sum contains the position; Fraction and StatusText read it
    // from the running songs directly.
    songs_[song].positionMs = std::max<qint64>(0, positionMs);
}

void ParallelBatch::Converted(int song) {
    Update(song, [](Entry &entry) { entry.state = SongState::Converted; });
}

void ParallelBatch::LoudnessResult(int song, const std::optional<loudness::TrackGain> &gain, qint64 clipped) {
    Entry &entry = songs_[song];
    entry.loudnessKnown = true;
    entry.loudnessGain = gain;
    entry.loudnessClipped = clipped;
}

void ParallelBatch::Failed(int song, const QString &reason) {
    Update(song, [&reason](Entry &entry) {
        entry.state = SongState::Failed;
        entry.reason = reason;
    });
}

// When songFailed is true, Failed(song) has to come first: a song still running at this point is
// marked not started with the others.
QList<int> ParallelBatch::End(const QString &why, int song, bool songFailed) {
    endedBecause_ = why;
    QList<int> running;
    // Collected before the states change, because the loops below empty running_.
    for (int i : RunningSongs())
        if (i != song) running << i;
    for (int i = next_; i < songs_.size(); ++i)
        if (songs_[i].state == SongState::Waiting)
            Update(i, [](Entry &entry) { entry.state = SongState::NotStarted; });
    // RunningSongs() returns a copy, so Update can erase from running_ during the loop.
    for (int i : RunningSongs())
        Update(i, [](Entry &entry) { entry.state = SongState::NotStarted; });
    // Also reaches a song that is no longer running, such as one already marked converted, and
    // takes it back out of the finished count.
    if (!songFailed && song >= 0) Update(song, [](Entry &entry) { entry.state = SongState::NotStarted; });
    next_ = int(songs_.size());
    return running;
}

double ParallelBatch::BytesPerMs() const {
    // The songs started so far tell the bytes a millisecond of this batch takes.
    return rateMs_ > 0 ? double(rateBytes_) / double(rateMs_) : kTypicalBytesPerMs;
}

double ParallelBatch::Weight(const Entry &song) const {
    if (song.lengthMs >= 0) return double(song.lengthMs);
    // At the typical 16 bytes per ms, 3,200,000 bytes weigh 200,000 ms. The estimate shifts as
    // more songs report their lengths.
    return double(song.bytes) / BytesPerMs();
}

double ParallelBatch::Fraction() const {
    const double bytesPerMs = BytesPerMs();
    const double total = double(knownMs_) + double(unknownBytes_) / bytesPerMs;
    // A failed song takes no more of the batch's time: it counts as done.
    double done = double(doneKnownMs_) + double(doneUnknownBytes_) / bytesPerMs;
    // Capped at the song's weight, so a position past an estimated length cannot claim other
    // songs' share. With one song of 200,000 ms done and one of 100,000 ms at 50,000, the result
    // is 250,000 / 300,000, about 0.83.
    for (int song : running_)
        done += std::min(double(songs_[song].positionMs), Weight(songs_[song]));
    // Without any length or size there is nothing to divide by, so the answer is all or nothing.
    if (total <= 0) return Finished() ? 1.0 : 0.0;
    return std::clamp(done / total, 0.0, 1.0);
}

std::optional<qint64> ParallelBatch::RemainingMs(qint64 elapsedMs) const {
    const double fraction = Fraction();
    if (fraction < kLeastFractionForEstimate || elapsedMs <= 0) return std::nullopt;
    // Assumes the rest goes at the pace so far: a quarter done after 60,000 ms leaves 180,000 ms.
    // The 0.5 rounds to the nearest millisecond, and the check above keeps the divisor from being
    // zero.
    return qint64(double(elapsedMs) * (1.0 - fraction) / fraction + 0.5);
}

QString ParallelBatch::StatusText(qint64 elapsedMs) const {
    QStringList current;
    for (int index : running_) {
        const Entry &song = songs_[index];
        const double weight = Weight(song);
        // The percentage is cut, not rounded, so 100 appears only once the position reaches the
        // full weight.
        const int percent = weight > 0 ? int(std::min(100.0, 100.0 * double(song.positionMs) / weight)) : 0;
        current << QStringLiteral("%1 (%2%)").arg(SongFileName(song.path)).arg(percent);
    }
    const int total = int(songs_.size());
    // Songs finished, not the number of the one begun last: with several at once that would stand
    // still while they all run.
    QString text = QCoreApplication::translate("ParallelBatch", "已完成 %1 / %2 首")
                       .arg(std::min(finished_, total))
                       .arg(total);
    // A few names fit the status line; the count says the rest.
    const qsizetype shown = std::min<qsizetype>(current.size(), kMostNamesShown);
    const QString names = current.mid(0, shown).join(QCoreApplication::translate("ParallelBatch", "、"));
    if (current.size() > shown)
        text += QCoreApplication::translate("ParallelBatch", "  正在處理 %1 等 %n 首", nullptr,
                                            int(current.size()))
                    .arg(names);
    else if (!current.isEmpty())
        text += QCoreApplication::translate("ParallelBatch", "  正在處理 %1").arg(names);
    if (const std::optional<qint64> left = RemainingMs(elapsedMs))
        text += QCoreApplication::translate("ParallelBatch", "  剩餘時間 %1").arg(DurationText(*left));
    return text;
}

void ParallelBatch::FillReport(BatchReport &report) const {
    QStringList notStarted, cut;
    for (const Entry &song : songs_) {
        switch (song.state) {
        case SongState::Converted:
            report.Converted(song.path, song.wav);
            // Only the headers are read: a file cut at 4 GiB is no success, engine's or CD audio.
            cut += CutAtSizeLimit(song.wav);
            // A song measured without a resulting gain still gets its line; one that had no
            // loudness result gets none.
            if (song.loudnessKnown)
                report.Loudness(song.path, FormatLoudnessLine(song.loudnessGain, song.loudnessClipped),
                                song.loudnessGain.has_value());
            break;
        case SongState::Failed:
            report.Failed(song.path, song.reason);
            break;
        case SongState::Waiting:
        case SongState::Running:
        case SongState::NotStarted:
            notStarted << song.path;
            break;
        }
    }
    report.SetCutAtSizeLimit(cut);
    // The songs not started are reported only along with a reason for ending.
    if (EndedEarly()) report.Ended(endedBecause_, notStarted);
}

QString DurationText(qint64 ms) {
    // Rounds up, so 41,001 ms shows as 0:42 and 0:00 appears only when nothing is left. Negative
    // times count as zero.
    const qint64 seconds = std::max<qint64>(0, (ms + 999) / 1000);
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    // Tested after rounding: 3,599,001 ms is already 3600 seconds and reads 1:00:00.
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
}

} // namespace kestrel
