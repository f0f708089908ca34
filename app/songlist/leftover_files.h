// SPDX-License-Identifier: MIT
// What a conversion leaves beside its WAV name when its process ends before the song does: the
// engine's temporary files (".NAME.PID.part", ".NAME.PID-N.part"), with CD audio the CD file's
// temporary, and a disc's files on their way (".NAME.PID.cd-XXXXXX", the window's PID; earlier
// versions left converted tracks, ".kestrel-disc.PID.NN.wav"). They bear the id of the process
// that made them, so that what belongs to a process that no longer exists can be told
// from what a running conversion is still writing.
#pragma once

#include <QString>

namespace kestrel {

// Removes what the conversion of process `pid` (0: this one) left of `wav`; the CD file's
// temporary whatever its process (the batch gives each song a name of its own).
void RemoveJobLeftovers(const QString &wav, bool cdFormat, qint64 pid = 0);

// Removes the temporary files in `folder` whose process no longer exists (a batch whose window
// or workers were killed); returns how many. Only regular files of those name patterns are
// touched, and never one of a process that runs.
int RemoveLeftoversOfEndedProcesses(const QString &folder);

// For a worker process: when its parent (the window) ends, or a signal asks it to end, the job
// begun with BeginJob is removed with its temporaries and the worker exits. Call first in main,
// before any thread starts.
void WatchForParentsEnd();
// The job the worker is on now, for the watch; EndJob when it is finished either way.
void BeginJob(const QString &wav, bool cdFormat);
void EndJob();

} // namespace kestrel
