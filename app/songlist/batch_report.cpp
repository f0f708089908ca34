// SPDX-License-Identifier: MIT
#include "songlist/batch_report.h"

#include "songlist/song_paths.h"
#include "util/native_path.h"

#include <QCoreApplication>

#include <cmath>

namespace kestrel {

void BatchReport::Clear() {
    *this = BatchReport();
}

void BatchReport::Converted(const QString &song, const QString &wav) {
    converted_ << QStringLiteral("%1 → %2").arg(SongFileName(song), SongFileName(wav));
    convertedWavs_ << wav;
}

void BatchReport::Failed(const QString &song, const QString &reason) {
    failures_ << QStringLiteral("%1: %2").arg(SongFileName(song), reason);
}

void BatchReport::Loudness(const QString &song, const QString &figures, bool matched) {
    loudness_ << QStringLiteral("%1: %2").arg(SongFileName(song), figures);
    loudnessMatched_ |= matched;
}

namespace {

QString Level(double value, const char *unit) {
    if (!std::isfinite(value)) return QStringLiteral("-inf ") + QLatin1String(unit);
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(unit));
}

QString Gain(double decibels) {
    return QCoreApplication::translate("BatchReport", "增益 %1%2 dB")
        .arg(decibels >= 0 ? QStringLiteral("+") : QString())
        .arg(decibels, 0, 'f', 1);
}

} // namespace

QString FormatLoudnessLine(const std::optional<loudness::TrackGain> &gain, qint64 clipped) {
    const QString clipping = QCoreApplication::translate("BatchReport", "削波 %1").arg(clipped);
    if (!gain)
        return clipped > 0 ? clipping + QCoreApplication::translate("BatchReport",
                                                                    " (設定頁的「音量一致」可以避免削波)")
                           : clipping;
    // The peak is the output's, the gain applied: what the file holds, in the one unit of both
    // modes (the song's true peak is always measured for the report).
    QString line = Level(gain->loudnessLufs, "LUFS") + QStringLiteral(", ") + Gain(gain->gainDb) +
                   QCoreApplication::translate("BatchReport", ", 輸出峰值 ") +
                   Level(gain->peakDbfs + gain->gainDb, gain->truePeak ? "dBTP" : "dBFS") +
                   QStringLiteral(", ") + clipping;
    if (gain->silent) line += QCoreApplication::translate("BatchReport", ", 無聲");
    if (gain->capped) line += QCoreApplication::translate("BatchReport", ", 受峰值限制");
    return line;
}

QString FormatAlbumLoudnessLine(const loudness::GainPlan &plan) {
    if (!std::isfinite(plan.albumLoudnessLufs))
        return plan.albumGainDb == 0
                   ? QCoreApplication::translate("BatchReport", "整張專輯無聲: 增益 0")
                   : QCoreApplication::translate("BatchReport", "整張專輯無法測量響度, ") +
                         Gain(plan.albumGainDb) + QCoreApplication::translate("BatchReport", ", 受峰值限制");
    QString line = QCoreApplication::translate("BatchReport", "整張專輯 ") +
                   Level(plan.albumLoudnessLufs, "LUFS") + QStringLiteral(", ") + Gain(plan.albumGainDb);
    if (plan.albumCapped) line += QCoreApplication::translate("BatchReport", ", 受峰值限制");
    return line;
}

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
        text = QCoreApplication::translate("BatchReport", "WAV 轉檔已經完成, 但有歌曲沒有完整轉換。");
    } else if (!EndedEarly()) {
        text = QCoreApplication::translate("BatchReport", "WAV 轉檔已經完成, 但下列 %1 首歌曲無法轉換:\n%2")
                   .arg(failures_.size())
                   .arg(failures_.join(u'\n'));
    } else {
        // Stopped part way: everything the user needs to pick up from here.
        text = endedBecause_ + QCoreApplication::translate("BatchReport", "\nWAV 轉檔已經停止。");
        text += QCoreApplication::translate("BatchReport", "\n\n已經轉換 %1 首歌曲").arg(converted_.size());
        if (!converted_.isEmpty()) text += QStringLiteral(":\n") + converted_.join(u'\n');
        if (!failures_.isEmpty())
            text += QCoreApplication::translate("BatchReport", "\n\n無法轉換 %1 首歌曲:\n%2")
                        .arg(failures_.size())
                        .arg(failures_.join(u'\n'));
        if (!notStarted_.isEmpty())
            text += QCoreApplication::translate("BatchReport", "\n\n沒有開始轉換 %1 首歌曲:\n%2")
                        .arg(notStarted_.size())
                        .arg(notStarted_.join(u'\n'));
    }
    if (!cutAtSizeLimit_.isEmpty())
        text += QCoreApplication::translate(
                    "BatchReport", "\n\n下列 %1 個 WAV 檔已達 WAV 檔最大的大小 (4 GiB), 在那裡被截斷, "
                                   "歌曲其餘的部分不在檔案裡:\n%2")
                    .arg(cutAtSizeLimit_.size())
                    .arg(cutAtSizeLimit_.join(u'\n'));
    if (!notCdFormat_.isEmpty()) {
        // A message box cannot scroll: a long batch names its first files and counts the rest.
        constexpr qsizetype kMostNamed = 10;
        QStringList named = notCdFormat_.mid(0, kMostNamed);
        if (notCdFormat_.size() > kMostNamed)
            named << QCoreApplication::translate("BatchReport", "… 另外 %1 個")
                         .arg(notCdFormat_.size() - kMostNamed);
        text +=
            QCoreApplication::translate(
                "BatchReport", "\n\n下列 %1 個 WAV 檔不是 CD 格式 (44.1 kHz 16 位元 立體聲), 燒錄成音樂 CD 時"
                               "可能被拒絕:\n%2\n要得到 CD 格式的 WAV 檔, 請在「系統設定」勾選「轉成 CD 格式 "
                               "(44.1 kHz 16 位元 立體聲)」, 再轉一次。")
                .arg(notCdFormat_.size())
                .arg(named.join(u'\n'));
    }
    if (!loudness_.isEmpty()) {
        text +=
            loudnessMatched_
                ? QCoreApplication::translate("BatchReport",
                                              "\n\n音量 (原曲響度, 增益, 輸出峰值, 削波的取樣數):\n")
                : QCoreApplication::translate("BatchReport", "\n\n下列歌曲有取樣因為超過滿刻度而被削波:\n");
        text += loudness_.join(u'\n');
        if (!albumLoudness_.isEmpty()) text += u'\n' + albumLoudness_;
    }
    if (!renamed_.isEmpty())
        text +=
            QCoreApplication::translate("BatchReport", "\n\n下列歌曲的 WAV 檔名重複, 已經改用新的檔名:\n") +
            renamed_.join(u'\n');
    // Names whose bytes are no UTF-8 (Big5, Latin-1) with replacement characters.
    return ShownPath(text);
}

} // namespace kestrel
