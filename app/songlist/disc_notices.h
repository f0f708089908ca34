// SPDX-License-Identifier: MIT
// What the main window tells the user when a disc folder is finished: nothing after a stop; the
// reason when it failed; else the completion message, with the offer to open the disc in a
// burning program, or where none was found, how to burn it otherwise.
#pragma once

#include "songlist/burner_handover.h"
#include "songlist/disc_maker.h"

#include <QString>

namespace kestrel {

struct DiscEndNotice {
    enum Kind { Silent, Failed, MadeWithoutBurner, AskToBurn };
    Kind kind = Silent;
    QString message; // with the question or the hint for burning
    BurnerLaunch burner;
};

// `burnCommand` is the settings' burning program (empty: the first installed of the known ones).
DiscEndNotice DiscEndNoticeOf(const DiscOutcome &outcome, const QString &burnCommand);

// "無法啟動燒錄程式 PROGRAM。"
QString BurnerNotStartedText(const BurnerLaunch &burner);

} // namespace kestrel
