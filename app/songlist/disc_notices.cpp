// SPDX-License-Identifier: MIT
#include "songlist/disc_notices.h"

#include <QCoreApplication>

namespace kestrel {

// Sorts a disc's outcome by early returns, so each later step can rely on the earlier ones having
// ruled out a stop and a failure. A stop returns the notice untouched, which leaves its kind at
// the default Silent.
DiscEndNotice DiscEndNoticeOf(const DiscOutcome &outcome, const QString &burnCommand) {
    DiscEndNotice notice;
    if (outcome.stopped) return notice; // as a stopped batch: no message
    notice.message = outcome.message;
    if (!outcome.made) {
        notice.kind = DiscEndNotice::Failed;
        return notice;
    }
    // Filled in only for a made disc; after a stop or a failure the burner stays
    // default-constructed.
    notice.burner = BurnerFor(burnCommand, outcome.tocFile, outcome.trackFiles);
    if (!notice.burner.Valid()) {
        notice.kind = DiscEndNotice::MadeWithoutBurner;
        notice.message += QCoreApplication::translate(
            "DiscNotices", "\n\n沒有找到燒錄程式 (k3b 或 brasero); 可以在「系統設定」"
                           "指定燒錄程式, 或用 cdrdao 燒錄 disc.toc。");
        return notice;
    }
    notice.kind = DiscEndNotice::AskToBurn;
    // The name is put into the question before it is appended, so a "%1" within the outcome's own
    // message is left alone.
    notice.message += QCoreApplication::translate("DiscNotices", "\n\n要用 %1 開啟這張光碟來燒錄嗎？")
                          .arg(notice.burner.name);
    return notice;
}

QString BurnerNotStartedText(const BurnerLaunch &burner) {
    return QCoreApplication::translate("DiscNotices", "無法啟動燒錄程式 %1。").arg(burner.program);
}

} // namespace kestrel
