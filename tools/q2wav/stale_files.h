// SPDX-License-Identifier: MIT
// Hidden files that a q2wav process left when it was killed outright (kill -9, a crash, the
// machine's power): the engine's ".NAME.PID.part" files, the decoded files of --cd
// (".NAME.PID.decoded.wav" and its numbered parts), the CD copy's ".NAME.PID.cd.part" and the
// decoded tracks of --disc (".q2wav-disc.PID.N.wav"), as earlier versions made them, and the CD
// stage's files on their way to their names (".NAME.PID.cd-XXXXXX": a CD file, a disc's track
// files and image, which bear the runner's PID). Nothing else removes them, so a run removes those of
// processes that no longer exist from each folder it writes into; the runner removes at once
// the CD stage's files of a worker it saw killed.
#pragma once

#include <string>

namespace q2wav {

// Removes from `folder` the files named as above whose process no longer exists on this
// machine, that are regular files of this user and hold a RIFF WAVE header (the CD stage's may
// be empty too), so a file of the user's that merely looks like such a name is never touched;
// returns how many went.
int RemoveStaleFiles(const std::string &folder);

// Removes the CD stage's files on their way to `target` (".NAME.PID.cd-XXXXXX", regular files of this
// user that begin as WAV files or are still empty), for a worker that was killed while it wrote
// them.
int RemoveCdStageFilesOf(const std::string &target);

// Removes from `parent` ($TMPDIR) the scratch folders ("q2wav.PID.XXXXXX") of q2wav processes
// that no longer exist: folders of this user, made private as the run makes them, that hold
// nothing but regular files of the run's own names; returns how many went.
int RemoveStaleScratchFolders(const std::string &parent);

} // namespace q2wav
