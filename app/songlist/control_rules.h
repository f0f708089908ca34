// SPDX-License-Identifier: MIT
// The rules that enable and disable the main window's controls, kept apart from the widgets so that
// each event's changes can be read, and tested, as one step on a plain record.
#pragma once

namespace kestrel {

// The enabled state of every control whose state the song list and the song runner change.
struct ControlStates {
    bool btnSaveM3u = false;
    bool btnToWav = false;
    bool btnFileToSrc = true;
    bool btnFileAllSelect = true;
    bool btnFileNoSelect = true;
    bool btnSrcDelete = false;
    bool btnSrcAllSelect = false;
    bool btnSrcNoSelect = false;
    bool btnSrcRandom = false;
    bool btnMoveUp = false;
    bool btnMoveDown = false;
    bool btnMpPlay = false;
    bool btnMpStop = false; // the pop-up item "停止" follows it
    bool popAllGo = false;
    bool popSelGo = false;
    bool popStopGo = false;

    bool operator==(const ControlStates &) const = default;
};

// Song list facts the rules look at.
struct SongListFacts {
    int count = 0;    // entries in the song list
    int selected = 0; // selected entries
    int current = -1; // the focused entry, 0-based; -1 for none
};

namespace rules {

// The file list re-read its folder or its current item moved.
void FileListChanged(ControlStates &c, int filesSelected, int fileCount);
// A click in the file list.
void FileListClicked(ControlStates &c);
void FilesAllSelected(ControlStates &c);
void FilesNoneSelected(ControlStates &c);
// Songs were added to the song list (from the file list, or from a playlist).
void SongsAdded(ControlStates &c, const SongListFacts &list);
void SongsDeleted(ControlStates &c, const SongListFacts &list);
void SongListClicked(ControlStates &c, const SongListFacts &list);
void SongsAllSelected(ControlStates &c);
void SongsNoneSelected(ControlStates &c);
void SongsShuffled(ControlStates &c);
// The focused entry moved up or down.
void SongMoved(ControlStates &c, const SongListFacts &list);

// The song runner: a song started playing, or converting.
void SongPlaying(ControlStates &c);
void SongConverting(ControlStates &c);
// The last queued song ended.
void QueueFinished(ControlStates &c);
// The user stopped a conversion or the playback.
void RunnerStopped(ControlStates &c, const SongListFacts &list);

} // namespace rules
} // namespace kestrel
