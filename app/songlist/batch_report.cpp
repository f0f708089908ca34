// SPDX-License-Identifier: MIT
#include "songlist/batch_report.h"

#include "songlist/song_paths.h"

namespace kestrel {

void BatchReport::Clear() {
    *this = BatchReport();
}

void BatchReport::Converted(const QString &song, const QString &wav) {
    converted_ << QStringLiteral("%1 → %2").arg(SongFileName(song), SongFileName(wav));
}

void BatchReport::Failed(const QString &song, const QString &reason) {
    failures_ << QStringLiteral("%1: %2").arg(SongFileName(song), reason);
}

void BatchReport::Ended(const QString &why, const QStringList &notStarted) {
    endedBecause_ = why;
    for (const QString &song : notStarted)
        notStarted_ << SongFileName(song);
}

QString BatchReport::Text() const {
    QString text;
    if (Clean()) {
        text = QStringLiteral("已經成功的完成 WAV 轉檔！");
    } else if (!EndedEarly()) {
        text = QStringLiteral("WAV 轉檔已經完成, 但下列 %1 首歌曲無法轉換:\n%2")
                   .arg(failures_.size())
                   .arg(failures_.join(u'\n'));
    } else {
        // Stopped part way: everything the user needs to pick up from here.
        text = endedBecause_ + QStringLiteral("\nWAV 轉檔已經停止。");
        text += QStringLiteral("\n\n已經轉換 %1 首歌曲").arg(converted_.size());
        if (!converted_.isEmpty()) text += QStringLiteral(":\n") + converted_.join(u'\n');
        if (!failures_.isEmpty())
            text += QStringLiteral("\n\n無法轉換 %1 首歌曲:\n%2")
                        .arg(failures_.size())
                        .arg(failures_.join(u'\n'));
        if (!notStarted_.isEmpty())
            text += QStringLiteral("\n\n沒有開始轉換 %1 首歌曲:\n%2")
                        .arg(notStarted_.size())
                        .arg(notStarted_.join(u'\n'));
    }
    if (!renamed_.isEmpty())
        text += QStringLiteral("\n\n下列歌曲的 WAV 檔名重複, 已經改用新的檔名:\n") + renamed_.join(u'\n');
    return text;
}

} // namespace kestrel
