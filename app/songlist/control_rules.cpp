// SPDX-License-Identifier: MIT
#include "songlist/control_rules.h"

namespace kestrel::rules {

// Each function applies one event to the shared ControlStates record and writes only the flags
// that event affects, so the rest carry over from earlier events. Where SongListFacts is passed,
// it has to describe the list as it stands after the event, since the flags are computed from its
// counts and position.
void FileListChanged(ControlStates &c, int filesSelected, int fileCount) {
    c.btnFileToSrc = c.btnFileNoSelect = filesSelected > 0;
    c.btnFileAllSelect = fileCount > 0;
}

void FileListClicked(ControlStates &c) {
    c.btnFileToSrc = c.btnFileNoSelect = true;
}

void FilesAllSelected(ControlStates &c) {
    c.btnFileToSrc = c.btnFileNoSelect = true;
}

void FilesNoneSelected(ControlStates &c) {
    c.btnFileToSrc = c.btnFileNoSelect = false;
}

void SongsAdded(ControlStates &c, const SongListFacts &list) {
    if (list.count == 0) return;
    c.btnMpPlay = c.popAllGo = c.btnToWav = c.btnSrcAllSelect = c.btnSaveM3u = true;
    // Two songs leave this off and three turn it on.
    c.btnSrcRandom = list.count > 2;
}

void SongsDeleted(ControlStates &c, const SongListFacts &list) {
    // Songs that remain keep these flags as they were, so a deletion during playback does not turn
    // btnMpPlay back on.
    if (list.count == 0) c.btnMpPlay = c.popAllGo = c.btnToWav = c.btnSrcAllSelect = c.btnSaveM3u = false;
    c.btnSrcNoSelect = c.btnSrcDelete = c.popSelGo = c.btnMoveUp = c.btnMoveDown = false;
    c.btnSrcRandom = list.count > 2;
}

static void MoveButtons(ControlStates &c, const SongListFacts &list) {
    c.btnMoveUp = list.current > 0;
    // The lower bound matters because -1 would pass the second test. With three songs, entry 0 can
    // only move down, 1 both ways and 2 only up.
    c.btnMoveDown = list.current >= 0 && list.current < list.count - 1;
}

void SongListClicked(ControlStates &c, const SongListFacts &list) {
    c.btnSrcNoSelect = c.btnSrcDelete = c.popSelGo = true;
    MoveButtons(c, list);
}

void SongsAllSelected(ControlStates &c) {
    c.btnSrcNoSelect = c.btnSrcDelete = c.popSelGo = true;
    c.btnMoveUp = c.btnMoveDown = false;
}

void SongsNoneSelected(ControlStates &c) {
    c.btnSrcNoSelect = c.btnSrcDelete = c.popSelGo = c.btnMoveUp = c.btnMoveDown = false;
}

void SongsShuffled(ControlStates &c) {
    c.popSelGo = c.btnMoveUp = c.btnMoveDown = false;
}

void SongMoved(ControlStates &c, const SongListFacts &list) {
    MoveButtons(c, list);
}

void SongPlaying(ControlStates &c) {
    c.btnMpStop = true;
    c.btnMpPlay = c.popAllGo = c.popSelGo = false;
}

void SongConverting(ControlStates &c) {
    c.popStopGo = true;
    c.btnMpPlay = c.popAllGo = c.popSelGo = false;
}

void QueueFinished(ControlStates &c) {
    // Playing sets one of these and converting the other; clearing both covers either kind of run.
    c.popStopGo = c.btnMpStop = false;
    c.popAllGo = c.popSelGo = c.btnMpPlay = true;
}

void RunnerStopped(ControlStates &c, const SongListFacts &list) {
    c.btnMpPlay = true;
    c.popStopGo = c.btnMpStop = false;
    c.popAllGo = true;
    c.popSelGo = list.selected > 0;
}

} // namespace kestrel::rules
