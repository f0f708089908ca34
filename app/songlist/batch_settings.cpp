// SPDX-License-Identifier: MIT
#include "songlist/batch_settings.h"

#include "songlist/loudness_choice.h"
#include "songlist/song_runner.h"

namespace kestrel {

// Copies the worker count, CD format and loudness choice from the settings into the runner, and
// calls Run last so that the batch starts with all of them in place.
void ConvertWithSettings(SongRunner &runner, const QStringList &songs, const TKestrelSettings &settings,
                         const QString &workerProgram, const QStringList &workerArguments) {
    runner.SetWorkers(settings.ConversionsAtOnce(), workerProgram, workerArguments);
    runner.SetCdFormat(settings.CdFormat);
    runner.SetLoudness(LoudnessSettingsOf(settings));
    runner.Run(songs, true, settings.WAVTargetPath, settings.DefWavFileName);
}

} // namespace kestrel
