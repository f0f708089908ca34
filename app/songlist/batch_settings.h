// SPDX-License-Identifier: MIT
// A batch conversion started with the settings: the WAV folder and names, the songs at once in
// worker processes, CD format and loudness matching.
#pragma once

#include "util/settings.h"

#include <QString>
#include <QStringList>

namespace kestrel {

class SongRunner;

// Converts `songs` with the settings (whose WAV folder is set), in workers started as
// `workerProgram` with `workerArguments` (none: in this process).
void ConvertWithSettings(SongRunner &runner, const QStringList &songs, const TKestrelSettings &settings,
                         const QString &workerProgram, const QStringList &workerArguments);

} // namespace kestrel
