// SPDX-License-Identifier: MIT
// The external player: the song list goes to it as a full-path playlist in the folder for the
// files the program writes for a moment, and the player is started with that playlist as its one
// argument (no shell ever sees either name).
#pragma once

#include "util/settings.h"

#include <QString>

namespace kestrel {

struct ExternalPlayerRun {
    QString playlist; // "song$$$.M3U" in the scratch folder
    QString program;  // the settings' player, else "Warbler" in the start folder
};

ExternalPlayerRun ExternalPlayerRunOf(const TKestrelSettings &settings);

} // namespace kestrel
