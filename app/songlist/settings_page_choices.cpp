// SPDX-License-Identifier: MIT
#include "songlist/settings_page_choices.h"

#include "translations/interface_language.h"
#include "util/xfunc1.h"

#include <QCoreApplication>

namespace kestrel {

// Carries the settings page's fields out of the settings and back. Storing does not check the
// folder again, so SettingsPageProblem has to be asked first. An empty DefWavFileName is what
// marks naming after the songs, in both directions.
SettingsPageChoices SettingsPageChoicesOf(const TKestrelSettings &settings) {
    SettingsPageChoices choices;
    choices.wavFolder = settings.WAVTargetPath;
    choices.naming = settings.DefWavFileName.isEmpty() ? SettingsPageChoices::Naming::SongNames
                                                       : SettingsPageChoices::Naming::Numbered;
    choices.prefix = settings.DefWavFileName;
    choices.concurrent = settings.ConversionsAtOnce();
    // A code that LanguageOfCode does not know becomes empty here, and storing the page then
    // replaces it in the settings.
    const auto chosen = LanguageOfCode(settings.InterfaceLanguage);
    choices.language = chosen ? LanguageCode(*chosen) : QString();
    return choices;
}

QString SettingsPageProblem(const SettingsPageChoices &choices) {
    const QString folder = ExpandHomeFolder(choices.wavFolder);
    // An empty folder is accepted, and is later stored empty, without a slash.
    if (folder.isEmpty() || FolderExists(folder)) return QString();
    return QCoreApplication::translate("SettingsPageChoices", "路徑: %1 不存在, 請重新設定！")
        .arg(choices.wavFolder);
}

void StoreSettingsPageChoices(const SettingsPageChoices &choices, TKestrelSettings &settings) {
    settings.WAVTargetPath = ExpandHomeFolder(choices.wavFolder);
    if (!settings.WAVTargetPath.isEmpty() && !settings.WAVTargetPath.endsWith(u'/'))
        settings.WAVTargetPath += u'/';
    if (choices.naming == SettingsPageChoices::Naming::SongNames)
        settings.DefWavFileName.clear();
    else if (choices.naming == SettingsPageChoices::Naming::Numbered)
        settings.DefWavFileName = choices.prefix.isEmpty() ? QStringLiteral("Track") : choices.prefix;
    // While no count is stored and ConversionsAtOnce() gives 4, leaving 4 on the page writes
    // nothing. Choosing 2 stores it, and from then on each choice is written, 4 included.
    if (settings.ConcurrentConversions > 0 || choices.concurrent != settings.ConversionsAtOnce())
        settings.ConcurrentConversions = choices.concurrent;
    settings.InterfaceLanguage = choices.language;
}

} // namespace kestrel
