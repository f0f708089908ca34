// SPDX-License-Identifier: MIT
// What the main window tells the user when a run of the song runner ends, is stopped or passes a
// song over: the texts, and whether a message box is shown at all.
#pragma once

#include "songlist/batch_report.h"

#include <QString>

namespace kestrel {

// How a finished queue is announced.
struct RunEndNotice {
    bool beep = false;    // twice, as at the end of every batch
    QString message;      // empty: no message box
    bool warning = false; // the message box's icon
};

// A batch ends with two beeps and its completion message, a warning when anything went wrong.
// Playing ends silently: songs passed over were said in the status line as they came, and only a
// queue of which no song could be played at all (the user heard nothing) gets a message, naming
// them.
RunEndNotice RunEndNoticeOf(const BatchReport &report, bool converting, qsizetype queued);

// The status line after the user stopped a batch (no message box: it says where it stopped).
QString StoppedBatchText(int converted, qsizetype queued);

// The status line after the user stopped making a disc folder.
QString StoppedDiscText();

// The status line when a song that plays is passed over.
QString SkippedSongText(const QString &song, const QString &reason);

} // namespace kestrel
