// SPDX-License-Identifier: MIT
// The settings page's own fields (the WAV folder, how WAV files are named, the songs a batch
// converts at once, the interface language) as the settings hold them, and back.
#pragma once

#include "util/settings.h"

#include <QString>

namespace kestrel {

struct SettingsPageChoices {
    QString wavFolder; // as typed: "~" and "~/…" stand for the home folder
    // WAV files named after the songs, or numbered after a prefix; neither button on keeps the
    // naming of the settings.
    enum class Naming { Unchosen, SongNames, Numbered };
    Naming naming = Naming::Unchosen;
    QString prefix;     // of numbered names; empty stands for "Track"
    int concurrent = 1; // songs a batch converts at once
    QString language;   // a LanguageCode, empty for the locale's
};

// The fields for the settings: an unknown language code shows as the locale's.
SettingsPageChoices SettingsPageChoicesOf(const TKestrelSettings &settings);

// Why the choices cannot be stored: "路徑: FOLDER 不存在, 請重新設定！" for a WAV folder that is not
// there (with the folder as typed); empty when they can.
QString SettingsPageProblem(const SettingsPageChoices &choices);

// Stores the choices (SettingsPageProblem must be empty): the WAV folder ends with "/"; the count
// of songs at once is written only once the user changed it, so that until then it follows the
// processors of the machine the settings are used on.
void StoreSettingsPageChoices(const SettingsPageChoices &choices, TKestrelSettings &settings);

} // namespace kestrel
