// SPDX-License-Identifier: MIT
// Kestrel's user settings and its settings file.
//
// The file is named after the program file with ".INI" (kestrel -> kestrel.INI). A program run from
// its build folder or an unpacked copy keeps it in the program's folder when a file can be created
// there, otherwise in the user's configuration folder. An installed program never probes its
// folder: its file lies in $XDG_CONFIG_HOME/kestrel/, and a file of the earlier layout directly in
// $XDG_CONFIG_HOME is copied there once, at the first start that finds none. The location is fixed
// once at start; tests inject it through ProgramFile, CurrentFolder or SettingsFile.
#ifndef KESTREL_UTIL_SETTINGS_H
#define KESTREL_UTIL_SETTINGS_H

#include "util/inifile.h"

#include <QPoint>
#include <QString>

// Sections and keys of the settings file.
inline constexpr char kSectionFormPosition[] = "FormPosition";
inline constexpr char kKeyLeft[] = "Left";
inline constexpr char kKeyTop[] = "Top";
inline constexpr char kSectionOptions[] = "Options";
inline constexpr char kKeyWAVTargetPathRead[] = "WAVTargetPath";
// The WAV folder key has always been written in this spelling; keys match without regard to
// case, so both name the same key.
inline constexpr char kKeyWAVTargetPathWritten[] = "WAVtargetPath";
inline constexpr char kKeyMPsourcePath[] = "MPsourcePath";
inline constexpr char kKeyPlayerPath[] = "PlayerPath";
inline constexpr char kKeyDefWavFileName[] = "DefWavFileName";
// The playlist save options; absent keys mean full-path lines without the extended header.
inline constexpr char kKeyM3uLineFormat[] = "M3uLineFormat";
inline constexpr char kKeyM3uExtended[] = "M3uExtended";
inline constexpr int kDefaultM3uLineFormat = 3;
inline constexpr int kLastM3uLineFormat = 4;
inline constexpr char kKeyConcurrentConversions[] = "ConcurrentConversions";
// The most songs a batch converts at once.
inline constexpr int kMostConcurrentConversions = 16;
// The CD options: CD-format WAV files, the disc folder's gap and capacity and the burning
// program it is handed to; the loudness option and its target. Absent keys mean the defaults
// below (CD format and loudness off), and keys equal to a default are not written.
inline constexpr char kKeyCdFormat[] = "CdFormat";
inline constexpr char kKeyDiscGapSeconds[] = "DiscGapSeconds";
inline constexpr int kDefaultDiscGapSeconds = 2;
inline constexpr int kMostDiscGapSeconds = 10;
inline constexpr char kKeyDiscCapacityMinutes[] = "DiscCapacityMinutes";
inline constexpr int kDefaultDiscCapacityMinutes = 80;
inline constexpr char kKeyBurnCommand[] = "BurnCommand";
inline constexpr char kKeyLoudness[] = "Loudness";
inline constexpr char kKeyLoudnessTarget[] = "LoudnessTarget";
inline constexpr double kDefaultLoudnessTarget = -18.0;
inline constexpr double kLowestLoudnessTarget = -40.0;
inline constexpr double kHighestLoudnessTarget = -5.0;
// The interface language ("zh_TW", "zh_CN" or "en"); absent, the locale's.
inline constexpr char kKeyInterfaceLanguage[] = "InterfaceLanguage";
inline constexpr char kSectionID3TagEditor[] = "ID3TagEditor";
inline constexpr char kKeyInitialDir[] = "InitialDir";
inline constexpr char kKeyCharset[] = "Charset";
inline constexpr char kDefaultID3Charset[] = "BIG5";

class TKestrelSettings {
public:
    // Where the program lies and where it started; empty means the running process's
    // (QCoreApplication::applicationFilePath(), QDir::currentPath()).
    QString ProgramFile;
    QString CurrentFolder;

    // Fixed by FixLocation (ReadSettings calls it).
    QString StartFolder;    // the current folder at start, ending with "/"
    QString ProgramFolder;  // the program file's folder, without a trailing "/"
    QString SettingsFile;   // full name of the settings file; when set beforehand it is kept
    bool Installed = false; // the program runs installed (RunsInstalled of its folder)

    // The settings, named after their keys.
    QString WAVTargetPath;  // empty, or a folder ending with "/"
    QString MPsourcePath;   // the folder last shown on the song-selection page
    QString PlayerPath;     // the external player program
    QString DefWavFileName; // empty: WAV files take the MPEG file's name; else the numbered prefix
    // The line format of saved playlists (0..4, the option dialog's choices) and whether they are
    // written with the extended header and song lines. Written only when they differ from the
    // defaults, so that a settings file of users who never changed them stays as it was.
    int M3uLineFormat = kDefaultM3uLineFormat;
    bool M3uExtended = false;
    // Songs a batch converts at once (1..16); 0, the key being absent, follows the processor count.
    int ConcurrentConversions = 0;
    // ConcurrentConversions, or the processor count (at most 16) when it is 0.
    int ConversionsAtOnce() const;
    // Converted WAV files are CD audio (44.1 kHz, 16 bits, two channels).
    bool CdFormat = false;
    // Seconds of silence between the tracks of a disc folder (0..10; 0 joins them gapless).
    int DiscGapSeconds = kDefaultDiscGapSeconds;
    // The disc's capacity in minutes: 74 or 80.
    int DiscCapacityMinutes = kDefaultDiscCapacityMinutes;
    // The burning program a disc folder is handed to: empty for the first installed of the
    // known ones, else a program and its arguments (split like a command line, run without a
    // shell; "%f" stands for the TOC file's path).
    QString BurnCommand;
    // Loudness matching of conversions: off, each track to the target, or the batch as one album.
    enum class LoudnessMode { Off = 0, Track = 1, Album = 2 };
    LoudnessMode Loudness = LoudnessMode::Off;
    double LoudnessTarget = kDefaultLoudnessTarget; // LUFS, -40..-5
    // The interface language chosen on the settings page; empty follows the locale. Read at the
    // next start (ReadInterfaceLanguage), since the windows are made in one language.
    QString InterfaceLanguage;

    // Fixes StartFolder, ProgramFolder, Installed and, unless already set, SettingsFile (copying
    // the earlier layout's file of an installed program; never raises).
    void FixLocation();

    // The folder for the files the program writes for a moment (the external player's playlist):
    // the start folder, or for an installed program the user's (UserScratchFolder).
    QString ScratchFolder() const;

    // FixLocation, then reads the file. `position` holds the window's current left and top edges
    // and receives the stored ones. Returns false (changing nothing) when there is no file.
    // A file that cannot be read, or is no regular file of sane size, raises EIniFileException
    // with the reason for the user; the settings then stay as they were.
    bool ReadSettings(QPoint &position);

    // Writes the window position, the four settings and the playlist options in one replacement
    // of the file.
    // Raises EIniFileException "無法寫入 <file>。" when the file cannot be written;
    // the file then keeps its previous contents.
    void WriteSettings(QPoint position) const;

    // The code page of ID3 version 1 tags (ReadID3Charset of the settings file; the default
    // before the file's place is fixed).
    QString ID3Charset() const;
};

// The program's one set of settings (module-level state of the main window).
TKestrelSettings &KestrelSettings();

// The settings file's interface language, empty when none is chosen; for the start, before the
// settings are read.
QString ReadInterfaceLanguage(const TIniFile &settings);

// The legacy code page of ID3 version 1 tags: "Charset" of "ID3TagEditor", "BIG5" when absent.
QString ReadID3Charset(const TIniFile &settings);
// Makes `charset` the code page of ID3 version 1 tags (may raise EIniFileException).
void WriteID3Charset(TIniFile &settings, const QString &charset);
// As ReadID3Charset, and writes the default into the file when the key is absent
// (may raise EIniFileException).
QString EnsureID3Charset(TIniFile &settings);

#endif
