// SPDX-License-Identifier: MIT
// The outcome of one batch conversion, song by song, and the completion message made from it:
// the songs converted, those that failed with their reasons, and, when a failure ended the batch
// early, the reason for that and the songs that were not started; with loudness matching, the
// table of each song's loudness, gain, peak and clipped samples.
#pragma once

#include "loudness/gain_decision.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel {

class BatchReport {
public:
    void Clear();

    void Converted(const QString &song, const QString &wav);
    // A song that could not be converted; `reason` already names what went wrong.
    void Failed(const QString &song, const QString &reason);
    // A failure that ends the batch: the first line of the message, and the songs left.
    void Ended(const QString &why, const QStringList &notStarted);
    // A converted song's loudness figures (FormatLoudnessLine), shown as a table after the rest:
    // `matched` with loudness matching, else the clipped samples of a song that clipped.
    void Loudness(const QString &song, const QString &figures, bool matched = true);
    // The album's line of a batch matched as one album.
    void SetAlbumLoudness(const QString &line) { albumLoudness_ = line; }
    const QStringList &LoudnessLines() const { return loudness_; }

    // The songs whose WAV names were made distinct within the batch.
    void SetRenamed(const QStringList &renamed) { renamed_ = renamed; }
    const QStringList &Renamed() const { return renamed_; }

    // The converted WAV files that are not CD audio, each with its format, for the message.
    void SetNotCdFormat(const QStringList &files) { notCdFormat_ = files; }
    const QStringList &NotCdFormat() const { return notCdFormat_; }

    // The WAV files cut at the largest size a WAV file holds: the songs are not whole.
    void SetCutAtSizeLimit(const QStringList &files) { cutAtSizeLimit_ = files; }
    const QStringList &CutAtSizeLimit() const { return cutAtSizeLimit_; }

    const QStringList &ConvertedSongs() const { return converted_; }
    // The WAV files converted, full paths, in queue order.
    const QStringList &ConvertedWavs() const { return convertedWavs_; }
    const QStringList &Failures() const { return failures_; }
    const QStringList &NotStarted() const { return notStarted_; }
    bool EndedEarly() const { return !endedBecause_.isEmpty(); }
    const QString &EndedBecause() const { return endedBecause_; }
    bool Clean() const { return failures_.isEmpty() && !EndedEarly() && cutAtSizeLimit_.isEmpty(); }

    // The completion message.
    QString Text() const;

private:
    QStringList converted_;
    QStringList convertedWavs_;
    QStringList notCdFormat_;
    QStringList cutAtSizeLimit_;
    QStringList failures_;
    QStringList notStarted_;
    QStringList renamed_;
    QStringList loudness_;
    bool loudnessMatched_ = false;
    QString albumLoudness_;
    QString endedBecause_;
};

// One song's loudness figures as the completion message shows them: "-23.4 LUFS, 增益 +5.4 dB,
// 輸出峰值 -3.2 dBTP, 削波 0" (the song's loudness, the gain, the output's true peak) (", 受峰值限制" where
// the ceiling lowered the gain). With the option off (no gain) only the clipped samples, with the hint when
// there are any.
QString FormatLoudnessLine(const std::optional<loudness::TrackGain> &gain, qint64 clipped);
// The album's line: "整張專輯 -19.2 LUFS, 增益 +1.2 dB".
QString FormatAlbumLoudnessLine(const loudness::GainPlan &plan);

} // namespace kestrel
