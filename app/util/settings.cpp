// SPDX-License-Identifier: MIT
#include "util/settings.h"

#include "util/bounded_file.h"
#include "util/install_layout.h"
#include "util/replace_file.h"
#include "util/xfunc1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

// The settings an installed program used to keep directly in the configuration folder move to
// its own folder: copied, so that the earlier file stays for a program of the earlier layout.
// When no copy can be made the program goes on with the earlier file.
QString AdoptEarlierSettings(const QString &settingsFile, const QString &earlierFile) {
    QFileInfo target(settingsFile);
    // A link counts as an existing target even when it dangles, because exists() is false for a
    // link whose file is missing. With no earlier file to adopt, the new name is returned although
    // nothing lies there yet; WriteSettings makes the file later.
    if (target.exists() || target.isSymLink() || !QFileInfo(earlierFile).isFile()) return settingsFile;
    const BoundedRead earlier = ReadRegularFile(earlierFile);
    if (!earlier.ok()) return settingsFile;
    // The folder has to come first, since the replacement puts its temporary file beside the
    // target.
    if (!QDir().mkpath(target.absolutePath()) || !ReplaceFileContents(settingsFile, earlier.bytes))
        return earlierFile;
    return settingsFile;
}

} // namespace

// The steps build on one another: ProgramFolder decides Installed, and Installed decides where
// SettingsFile goes. Once SettingsFile is set, a further call, such as the one in ReadSettings,
// recomputes the folders but neither probes nor copies again.
void TKestrelSettings::FixLocation() {
    StartFolder = CurrentFolder.isEmpty() ? QDir::currentPath() : CurrentFolder;
    if (!StartFolder.endsWith(QLatin1Char('/'))) StartFolder += QLatin1Char('/');

    const QString programFile = ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile;
    const QFileInfo program(programFile);
    ProgramFolder = StripBackslash(program.absolutePath());
    // A program directly in the root has the absolute path "/", which StripBackslash turns into an
    // empty string; this puts the root back.
    if (ProgramFolder.isEmpty()) ProgramFolder = QStringLiteral("/");

    Installed = RunsInstalled(ProgramFolder);
    if (!SettingsFile.isEmpty()) return;
    // The program file's name with its last extension, if any, replaced by ".INI".
    QString name = program.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Testing for more than 0 keeps a name whose only dot comes first: ".kestrel" becomes
    // ".kestrel.INI", while "kestrel.bin" becomes "kestrel.INI" and "a.b.c" becomes "a.b.INI".
    if (dot > 0) name.truncate(dot);
    name += QLatin1String(".INI");
    // Installed is tested first because FolderWritable creates and removes a file in the folder it
    // is asked about.
    if (Installed)
        SettingsFile = AdoptEarlierSettings(UserSettingsFolder() + name, WindowsFolder() + name);
    else if (FolderWritable(ProgramFolder))
        SettingsFile = JoinPath(ProgramFolder, name);
    else
        SettingsFile = WindowsFolder() + name;
}

// The whole file is loaded before the first setting is assigned, so a failed load throws while the
// settings and the position still hold their old values. Only what FixLocation sets has changed by
// then.
bool TKestrelSettings::ReadSettings(QPoint &position) {
    FixLocation();
    if (!QFileInfo::exists(SettingsFile)) return false;
    // One look at the file for all values.
    QString error;
    const std::optional<IniDocument> loaded = TIniFile(SettingsFile).TryLoad(&error);
    if (!loaded)
        throw EIniFileException(
            QCoreApplication::translate("Settings", "設定檔沒有讀入, 使用預設設定: %1").arg(error));
    const IniDocument &document = *loaded;
    // An absent key yields the value passed in, so a file without "Left" or "Top" leaves that edge
    // of the window where it is.
    auto integer = [&](const char *key, int current) {
        const std::optional<QString> value =
            document.Value(QLatin1String(kSectionFormPosition), QLatin1String(key));
        return value ? ParseProfileInteger(*value, current) : current;
    };
    // An absent key yields an empty string, so a text setting missing from the file replaces
    // whatever the member held before.
    auto text = [&](const char *key) {
        return document.Value(QLatin1String(kSectionOptions), QLatin1String(key)).value_or(QString());
    };
    position = QPoint(integer(kKeyLeft, position.x()), integer(kKeyTop, position.y()));
    WAVTargetPath = text(kKeyWAVTargetPathRead);
    MPsourcePath = text(kKeyMPsourcePath);
    PlayerPath = text(kKeyPlayerPath);
    DefWavFileName = text(kKeyDefWavFileName);
    const std::optional<QString> format =
        document.Value(QLatin1String(kSectionOptions), QLatin1String(kKeyM3uLineFormat));
    const int formatValue =
        format ? ParseProfileInteger(*format, kDefaultM3uLineFormat) : kDefaultM3uLineFormat;
    // A number outside 0..4 falls back to the default instead of moving to the nearest limit: 4
    // stays 4, but 7 and -1 both become 3.
    M3uLineFormat =
        formatValue >= 0 && formatValue <= kLastM3uLineFormat ? formatValue : kDefaultM3uLineFormat;
    const std::optional<QString> extended =
        document.Value(QLatin1String(kSectionOptions), QLatin1String(kKeyM3uExtended));
    M3uExtended = extended && ParseProfileInteger(*extended, 0) != 0;
    // Here the nearest limit is taken: 40 becomes 16, and -2 becomes 0, which makes
    // ConversionsAtOnce follow the processor count.
    ConcurrentConversions =
        std::clamp(ParseProfileInteger(text(kKeyConcurrentConversions), 0), 0, kMostConcurrentConversions);
    CdFormat = ParseProfileInteger(text(kKeyCdFormat), 0) != 0;
    DiscGapSeconds = std::clamp(ParseProfileInteger(text(kKeyDiscGapSeconds), kDefaultDiscGapSeconds), 0,
                                kMostDiscGapSeconds);
    // Only 74 selects the smaller disc; any other number, 90 for instance, gives 80.
    DiscCapacityMinutes =
        ParseProfileInteger(text(kKeyDiscCapacityMinutes), kDefaultDiscCapacityMinutes) == 74 ? 74 : 80;
    BurnCommand = text(kKeyBurnCommand).trimmed();
    const int loudness = ParseProfileInteger(text(kKeyLoudness), 0);
    // Numbers other than 1 and 2 switch the matching off, so no value outside the enumeration can
    // arise.
    Loudness = loudness == 1 ? LoudnessMode::Track : loudness == 2 ? LoudnessMode::Album : LoudnessMode::Off;
    bool targetRead = false;
    const double target = text(kKeyLoudnessTarget).trimmed().toDouble(&targetRead);
    LoudnessTarget = targetRead && target >= kLowestLoudnessTarget && target <= kHighestLoudnessTarget
                         ? target
                         : kDefaultLoudnessTarget;
    InterfaceLanguage = text(kKeyInterfaceLanguage).trimmed();
    return true;
}

// SettingsFile must be fixed before this runs; being const, the method cannot call FixLocation
// itself.
void TKestrelSettings::WriteSettings(QPoint position) const {
    TIniFile file(SettingsFile);
    // The user's configuration folder (and an installed program's own folder in it) may not exist
    // yet on a fresh account.
    const QString folder = JoinPath(QFileInfo(SettingsFile).absolutePath(), QString());
    // Joining with an empty name ends the folder in "/", the form WindowsFolder() returns, so that
    // the comparison can match. Other missing folders are not created.
    if (!QFileInfo::exists(folder) && (folder == WindowsFolder() || folder == UserSettingsFolder()))
        QDir().mkpath(folder);
    file.Update([&](IniDocument &document) {
        // What the user did not change comes back as the file had it: numbers in the form they
        // were written ("0x10"), texts in the bytes they were (a value in another encoding).
        document.SetInteger(QLatin1String(kSectionFormPosition), QLatin1String(kKeyLeft), position.x());
        document.SetInteger(QLatin1String(kSectionFormPosition), QLatin1String(kKeyTop), position.y());
        document.SetValue(QLatin1String(kSectionOptions), QLatin1String(kKeyWAVTargetPathWritten),
                          WAVTargetPath);
        document.SetValue(QLatin1String(kSectionOptions), QLatin1String(kKeyMPsourcePath), MPsourcePath);
        document.SetValue(QLatin1String(kSectionOptions), QLatin1String(kKeyPlayerPath), PlayerPath);
        document.SetValue(QLatin1String(kSectionOptions), QLatin1String(kKeyDefWavFileName), DefWavFileName);
        // Going back to the default must delete the key: the document still holds the earlier
        // entry, and the next start would read that number again.
        if (M3uLineFormat != kDefaultM3uLineFormat)
            document.SetInteger(QLatin1String(kSectionOptions), QLatin1String(kKeyM3uLineFormat),
                                M3uLineFormat);
        else
            document.DeleteKey(QLatin1String(kSectionOptions), QLatin1String(kKeyM3uLineFormat));
        // A switch is on for any number but 0: one that is on keeps its text.
        auto flagOrDelete = [&](const char *key, bool on) {
            // The held text decides whether anything is written: with the switch on, "5" stays
            // "5", while "0" or a missing key becomes "1".
            const std::optional<QString> held =
                document.Value(QLatin1String(kSectionOptions), QLatin1String(key));
            if (!on)
                document.DeleteKey(QLatin1String(kSectionOptions), QLatin1String(key));
            else if (!held || ParseProfileInteger(*held, 0) == 0)
                document.SetValue(QLatin1String(kSectionOptions), QLatin1String(key), QStringLiteral("1"));
        };
        flagOrDelete(kKeyM3uExtended, M3uExtended);
        // Left out until chosen, so that the file keeps following the machine it runs on.
        if (ConcurrentConversions > 0)
            document.SetInteger(QLatin1String(kSectionOptions), QLatin1String(kKeyConcurrentConversions),
                                ConcurrentConversions);
        // The options below are written only when they differ from their defaults.
        auto setOrDelete = [&](const char *key, bool isDefault, const QString &value) {
            if (isDefault)
                document.DeleteKey(QLatin1String(kSectionOptions), QLatin1String(key));
            else
                document.SetValue(QLatin1String(kSectionOptions), QLatin1String(key), value);
        };
        // Numbers go through SetInteger and not setOrDelete, so that an unchanged one keeps its
        // written form.
        auto numberOrDelete = [&](const char *key, bool isDefault, int value) {
            if (isDefault)
                document.DeleteKey(QLatin1String(kSectionOptions), QLatin1String(key));
            else
                document.SetInteger(QLatin1String(kSectionOptions), QLatin1String(key), value);
        };
        flagOrDelete(kKeyCdFormat, CdFormat);
        numberOrDelete(kKeyDiscGapSeconds, DiscGapSeconds == kDefaultDiscGapSeconds, DiscGapSeconds);
        numberOrDelete(kKeyDiscCapacityMinutes, DiscCapacityMinutes == kDefaultDiscCapacityMinutes,
                       DiscCapacityMinutes);
        setOrDelete(kKeyBurnCommand, BurnCommand.isEmpty(), BurnCommand);
        // The enumeration's numbers are what the file stores and ReadSettings maps back, so
        // renumbering it would change the meaning of existing files.
        numberOrDelete(kKeyLoudness, Loudness == LoudnessMode::Off, int(Loudness));
        setOrDelete(kKeyLoudnessTarget, LoudnessTarget == kDefaultLoudnessTarget,
                    QString::number(LoudnessTarget, 'f', 1));
        setOrDelete(kKeyInterfaceLanguage, InterfaceLanguage.isEmpty(), InterfaceLanguage);
    });
}

QString TKestrelSettings::ScratchFolder() const {
    // Both Installed and StartFolder come from FixLocation; before it has run, the result is an
    // empty string.
    return Installed ? UserScratchFolder() : StartFolder;
}

QString TKestrelSettings::ID3Charset() const {
    // No member holds the charset: each call asks the settings file, so a value stored by
    // WriteID3Charset needs no second copy kept in step.
    if (SettingsFile.isEmpty()) return QString::fromLatin1(kDefaultID3Charset);
    return ReadID3Charset(TIniFile(SettingsFile));
}

int TKestrelSettings::ConversionsAtOnce() const {
    // The member is public and can be set without the clamp in ReadSettings, so the upper limit is
    // applied again here.
    if (ConcurrentConversions > 0) return std::min(ConcurrentConversions, kMostConcurrentConversions);
    // The lower limit guarantees at least one conversion; a machine with 32 threads gets 16.
    return std::clamp(QThread::idealThreadCount(), 1, kMostConcurrentConversions);
}

TKestrelSettings &KestrelSettings() {
    // The object is made at the first call, and every caller shares it. The language guards only
    // its construction against concurrent calls, not later access to its members.
    static TKestrelSettings settings;
    return settings;
}

// Trimmed as in ReadSettings, so that both give the same language for the same entry.
QString ReadInterfaceLanguage(const TIniFile &settings) {
    return settings
        .ReadString(QLatin1String(kSectionOptions), QLatin1String(kKeyInterfaceLanguage), QString())
        .trimmed();
}

QString ReadID3Charset(const TIniFile &settings) {
    const QString charset =
        settings.ReadString(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyCharset), QString())
            .trimmed();
    // A key that is present but blank counts as absent.
    return charset.isEmpty() ? QString::fromLatin1(kDefaultID3Charset) : charset;
}

void WriteID3Charset(TIniFile &settings, const QString &charset) {
    settings.WriteString(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyCharset), charset);
}

QString EnsureID3Charset(TIniFile &settings) {
    // Only a missing key is written. A blank one stays as it is in the file, and ReadID3Charset
    // still answers with the default for it.
    if (!settings.ValueExists(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyCharset)))
        settings.WriteString(QLatin1String(kSectionID3TagEditor), QLatin1String(kKeyCharset),
                             QString::fromLatin1(kDefaultID3Charset));
    return ReadID3Charset(settings);
}
