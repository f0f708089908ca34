// SPDX-License-Identifier: MIT
#include "songlist/batch_report.h"

#include "songlist/song_paths.h"
#include "util/native_path.h"

#include <QCoreApplication>

#include <cmath>

namespace kestrel {

// Gathers the outcome of a batch as finished display lines and joins them into one completion
// message. The calls made per song append to lists, while the setters in the header replace
// theirs, so Clear has to come before the next batch or old songs would be listed again. The
// loudness formatters are free functions: their text is handed back to the report as a line and is
// not interpreted further. Text only reads the state, choosing an opening from the failures, the
// early end and the cut files, then adding a section for each list that has entries.
void BatchReport::Clear() {
    *this = BatchReport();
}

void BatchReport::Converted(const QString &song, const QString &wav) {
    // The two-argument arg fills both places in one pass, so a song name that itself contains "%2"
    // is left as it is.
    converted_ << QStringLiteral("%1 → %2").arg(SongFileName(song), SongFileName(wav));
    // Kept in step with converted_: the message needs only file names, callers of ConvertedWavs
    // need the full path.
    convertedWavs_ << wav;
}

void BatchReport::Failed(const QString &song, const QString &reason) {
    failures_ << QStringLiteral("%1: %2").arg(SongFileName(song), reason);
}

void BatchReport::Loudness(const QString &song, const QString &figures, bool matched) {
    loudness_ << QStringLiteral("%1: %2").arg(SongFileName(song), figures);
    // One matched song is enough to give the whole table the matching heading, and it stays so
    // until Clear.
    loudnessMatched_ |= matched;
}

namespace {

QString Level(double value, const char *unit) {
    // Every value that is not finite, NaN included, is shown as "-inf".
    if (!std::isfinite(value)) return QStringLiteral("-inf ") + QLatin1String(unit);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

// "+1.2" or "-3.4": a gain's figure, signed.
QString Signed(double decibels) {
    // A negative number brings its own minus sign, so only the plus has to be added; zero shows as
    // "+0.0".
    return (decibels >= 0 ? QStringLiteral("+") : QString()) + QString::number(decibels, 'f', 1);
}

} // namespace

QString FormatLoudnessLine(const std::optional<loudness::TrackGain> &gain, qint64 clipped) {
    // Without a gain there are no loudness figures to show, only the count; the hint is added just
    // when something clipped.
    if (!gain)
        return clipped > 0
                   ? QCoreApplication::translate("BatchReport", "削波 %1 (設定頁的「音量一致」可以避免削波)")
                         .arg(clipped)
                   : QCoreApplication::translate("BatchReport", "削波 %1").arg(clipped);
    // The peak is the output's, the gain applied: what the file holds, in the one unit of both
    // modes (the song's true peak is always measured for the report). Each form is one text, so
    // that a translator sees the whole line.
    static const char *const kForms[] = {
        QT_TRANSLATE_NOOP("BatchReport", "%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4"),
        QT_TRANSLATE_NOOP("BatchReport", "%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲"),
        QT_TRANSLATE_NOOP("BatchReport", "%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 受峰值限制"),
        QT_TRANSLATE_NOOP("BatchReport", "%1, 增益 %2 dB, 輸出峰值 %3, 削波 %4, 無聲, 受峰值限制"),
    };
    // The index adds 1 for silent and 2 for capped, so the order of kForms must match: capped
    // alone gives 2, both give 3.
    const char *form = kForms[(gain->silent ? 1 : 0) + (gain->capped ? 2 : 0)];
    // Decibels add, so a measured peak of -8.6 with a gain of +5.4 is shown as an output peak of
    // -3.2.
    return QCoreApplication::translate("BatchReport", form)
        .arg(Level(gain->loudnessLufs, "LUFS"), Signed(gain->gainDb),
             Level(gain->peakDbfs + gain->gainDb, gain->truePeak ? "dBTP" : "dBFS"),
             QString::number(clipped));
}

QString FormatAlbumLoudnessLine(const loudness::GainPlan &plan) {
    // An album loudness that is not finite has two readings, told apart by the gain: exactly 0 is
    // reported as silence, anything else as an album that could not be measured.
    if (!std::isfinite(plan.albumLoudnessLufs))
        return plan.albumGainDb == 0 ? QCoreApplication::translate("BatchReport", "整張專輯無聲: 增益 0")
                                     : QCoreApplication::translate(
                                           "BatchReport", "整張專輯無法測量響度, 增益 %1 dB, 受峰值限制")
                                           .arg(Signed(plan.albumGainDb));
    const QString loudness = Level(plan.albumLoudnessLufs, "LUFS"), gain = Signed(plan.albumGainDb);
    return plan.albumCapped
               ? QCoreApplication::translate("BatchReport", "整張專輯 %1, 增益 %2 dB, 受峰值限制")
                     .arg(loudness, gain)
               : QCoreApplication::translate("BatchReport", "整張專輯 %1, 增益 %2 dB").arg(loudness, gain);
}

// The reason must not be empty: EndedEarly tests it, and without it Text would not list the songs
// that were not started.
void BatchReport::Ended(const QString &why, const QStringList &notStarted) {
    endedBecause_ = why;
    for (const QString &song : notStarted)
        notStarted_ << SongFileName(song);
}

QString BatchReport::Text() const {
    QString text;
    if (Clean()) {
        text = QCoreApplication::translate("BatchReport", "已經成功的完成 WAV 轉檔！");
    } else if (!EndedEarly() && failures_.isEmpty()) {
        // Reached only through cutAtSizeLimit_, the one remaining thing that makes Clean false;
        // the section further down names those files.
        text = QCoreApplication::translate("BatchReport", "WAV 轉檔已經完成, 但有歌曲沒有完整轉換。");
    } else if (!EndedEarly()) {
        text = QCoreApplication::translate("BatchReport", "WAV 轉檔已經完成, 但下列 %n 首歌曲無法轉換:\n%1",
                                           nullptr, int(failures_.size()))
                   .arg(failures_.join(u'\n'));
    } else {
        // Stopped part way: everything the user needs to pick up from here.
        text = QCoreApplication::translate("BatchReport", "%1\nWAV 轉檔已經停止。").arg(endedBecause_);
        text += converted_.isEmpty()
                    ? QCoreApplication::translate("BatchReport", "\n\n沒有轉換好的歌曲")
                    : QCoreApplication::translate("BatchReport", "\n\n已經轉換 %n 首歌曲:\n%1", nullptr,
                                                  int(converted_.size()))
                          .arg(converted_.join(u'\n'));
        if (!failures_.isEmpty())
            text += QCoreApplication::translate("BatchReport", "\n\n無法轉換 %n 首歌曲:\n%1", nullptr,
                                                int(failures_.size()))
                        .arg(failures_.join(u'\n'));
        if (!notStarted_.isEmpty())
            text += QCoreApplication::translate("BatchReport", "\n\n沒有開始轉換 %n 首歌曲:\n%1", nullptr,
                                                int(notStarted_.size()))
                        .arg(notStarted_.join(u'\n'));
    }
    if (!cutAtSizeLimit_.isEmpty())
        text += QCoreApplication::translate("BatchReport",
                                            "\n\n下列 %n 個 WAV 檔已達 WAV 檔最大的大小 (4 GiB), "
                                            "在那裡被截斷, 歌曲其餘的部分不在檔案裡:\n%1",
                                            nullptr, int(cutAtSizeLimit_.size()))
                    .arg(cutAtSizeLimit_.join(u'\n'));
    if (!notCdFormat_.isEmpty()) {
        // A message box cannot scroll: a long batch names its first files and counts the rest.
        constexpr qsizetype kMostNamed = 10;
        // With 13 files, ten are named and the added line counts the other 3, while %n in the
        // heading still says 13.
        QStringList named = notCdFormat_.mid(0, kMostNamed);
        if (notCdFormat_.size() > kMostNamed)
            named << QCoreApplication::translate("BatchReport", "… 另外 %n 個", nullptr,
                                                 int(notCdFormat_.size() - kMostNamed));
        // Here arg applies to the new section alone, before it is appended, so a "%1" in a name
        // already in text is not replaced.
        text += QCoreApplication::translate("BatchReport",
                                            "\n\n下列 %n 個 WAV 檔不是 CD 格式 (44.1 kHz 16 位元 立體聲), "
                                            "燒錄成音樂 CD 時可能被拒絕:\n%1\n"
                                            "要得到 CD 格式的 WAV 檔, 請在「系統設定」勾選「轉成 CD 格式 "
                                            "(44.1 kHz 16 位元 立體聲)」, 再轉一次。",
                                            nullptr, int(notCdFormat_.size()))
                    .arg(named.join(u'\n'));
    }
    if (!loudness_.isEmpty()) {
        // A copy, because Text is const and the album line must not stay in loudness_. That line
        // appears only when there is at least one song line.
        QStringList lines = loudness_;
        if (!albumLoudness_.isEmpty()) lines << albumLoudness_;
        text += (loudnessMatched_
                     ? QCoreApplication::translate("BatchReport",
                                                   "\n\n音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):\n%1")
                     : QCoreApplication::translate("BatchReport",
                                                   "\n\n下列歌曲有取樣因為超過滿刻度而被削波:\n%1"))
                    .arg(lines.join(u'\n'));
    }
    if (!renamed_.isEmpty())
        text +=
            QCoreApplication::translate("BatchReport", "\n\n下列歌曲的 WAV 檔名重複, 已經改用新的檔名:\n%1")
                .arg(renamed_.join(u'\n'));
    // Names whose bytes are no UTF-8 (Big5, Latin-1) with replacement characters.
    return ShownPath(text);
}

} // namespace kestrel
