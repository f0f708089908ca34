// SPDX-License-Identifier: MIT
#include "songlist/run_notices.h"

#include "songlist/song_paths.h"

#include <QCoreApplication>

namespace kestrel {

// Turns the outcome of a run into what the user is told, from the beep, message and icon at its
// end to the status line of a stopped batch, a stopped disc or a skipped song.
RunEndNotice RunEndNoticeOf(const BatchReport &report, bool converting, qsizetype queued) {
    RunEndNotice notice;
    if (converting) {
        notice.beep = true;
        notice.message = report.Text();
        notice.warning = !report.Clean();
        return notice;
    }
    const QStringList &failures = report.Failures();
    // With 3 songs queued and 2 failed the notice stays empty; all 3 must have failed.
    if (!failures.isEmpty() && failures.size() == queued) {
        notice.message =
            QCoreApplication::translate("RunNotices", "下列歌曲無法播放:\n%1").arg(failures.join(u'\n'));
        notice.warning = true;
    }
    return notice;
}

QString StoppedBatchText(int converted, qsizetype queued) {
    // With 10 queued and 4 converted, %n reads 4 and %1 reads 6.
    return QCoreApplication::translate("RunNotices", " 已停止 WAV 轉檔: 轉好 %n 首, %1 首沒有轉換.", nullptr,
                                       converted)
        .arg(queued - converted);
}

QString StoppedDiscText() {
    return QCoreApplication::translate("RunNotices", " 已停止製作 CD 光碟, 沒有留下任何檔案.");
}

QString SkippedSongText(const QString &song, const QString &reason) {
    return QCoreApplication::translate("RunNotices", " 無法播放 %1: %2").arg(SongFileName(song), reason);
}

} // namespace kestrel
