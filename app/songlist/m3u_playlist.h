// SPDX-License-Identifier: MIT
// M3U playlists: the line formats and the extended form for saving, and the reading rules for
// loading.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrel::m3u {

// Line formats of a saved playlist (the option dialog's four choices).
enum LineFormat {
    FileNameOnly = 0,      // Song.mp3: a playlist beside the songs
    OneFolderLevel = 1,    // Album/Song.mp3: a playlist one folder above the songs
    WithoutRoot = 2,       // Music/Album/Song.mp3: a playlist at the root of the volume
    FullPath = 3,          // /media/disk/Music/Album/Song.mp3
    RelativeToPlaylist = 4 // ../Music/Song.mp3: from the playlist's own folder, wherever it lies
};

// The playlist line for one song-list entry. `volumeRoot` is the root of the volume that holds the
// song (VolumeRootOf); a song in a volume's root folder is written as its file name alone in
// format 1, which reads back the same way.
QString LineFor(const QString &songPath, int format, const QString &volumeRoot);
QString LineFor(const QString &songPath, int format);

// The song's path seen from `playlistFolder`, with "../" where it lies outside. Both folders are
// taken as the system resolves them (links followed), so that the line leads to the song from the
// real place of the playlist; the song's own file name is kept as listed.
QString RelativeLine(const QString &songPath, const QString &playlistFolder);

// What an extended playlist says of a song before its line: "#EXTINF:<seconds>,<title>".
struct ExtInf {
    int seconds = -1; // -1 when unknown
    QString title;    // "<artist> - <title>", or the title alone; empty when none was given
};

// The facts of a song for its #EXTINF line: the exact play time from the file inspector, artist
// and title from its ID3 version 1 tag in `tagCodePage`; without a title the file name without
// its extension stands in.
ExtInf InspectSong(const QString &songPath, const QByteArray &tagCodePage);

// "#EXTINF:213,Artist - Title": the facts of an #EXTINF line, or nothing for any other line.
bool ParseExtInf(const QString &line, ExtInf &facts);
QString ExtInfLine(const ExtInf &facts);

struct SaveOptions {
    int lineFormat = FullPath;
    bool extended = false; // "#EXTM3U" first, and an #EXTINF line before every song
};

struct PlaylistLines {
    QStringList lines;
    // Songs whose path no playlist line can hold (a line break or a backslash in a name, which a
    // reader would split or turn into a folder separator); they are not written.
    QStringList leftOut;
};

// The lines of a playlist saved as `playlistPath`. `inspect` gives the facts of each song when the
// options ask for the extended form.
PlaylistLines ComposeLines(const QStringList &songs, const SaveOptions &options, const QString &playlistPath,
                           const std::function<ExtInf(const QString &)> &inspect);

// The message that names the songs ComposeLines left out.
QString LeftOutMessage(const QStringList &leftOut);

// Text of a playlist file: UTF-8 (with or without a byte-order mark) when the bytes are valid UTF-8,
// otherwise the legacy code page named by `legacyCodePage` (an iconv name such as "BIG5"). A file
// named ".m3u8" is UTF-8 by its name: bytes that do not decode show as replacement characters.
QString DecodePlaylist(const QByteArray &bytes, const QByteArray &legacyCodePage, bool utf8ByName = false);

// Lines of a text: a line ends at CR LF, a lone CR or a lone LF.
QStringList SplitLines(const QString &text);

// The file a playlist line names, resolved against the playlist's folder `baseFolder` (ending with
// "/"): lines that begin with "/" are full paths; others, also lines written on another system with
// "\" separators and a drive letter ("E:\Music\Song.mp3", whose drive is dropped), are relative.
// "." and ".." are resolved in the text ("/music/a/../b.mp3" is "/music/b.mp3").
// Empty for a line that is empty or a comment.
QString ResolveLine(const QString &line, const QString &baseFolder);

// True when the name ends with ".mp3", whatever the case of its letters.
bool HasMp3Extension(const QString &path);

struct LoadResult {
    QStringList songs; // existing MP3 files, in the playlist's order
    // One for each song: the #EXTINF line just before it in the file (seconds -1 and no title
    // when there was none), for the song list to show until the song's tags are read.
    QList<ExtInf> extInf;
    int skipped = 0; // lines (other than empty and comment lines) that named no existing MP3 file
    bool readable = true;
    QString error; // why the file could not be read, for the user, naming the file
};

// Reads a playlist whole, then resolves its lines. `fallbackFolder` is the base folder when
// `playlistPath` names no folder; relative lines are resolved against the real place of that
// folder (links followed). Only a regular file of at most 16 MiB is read: anything else (a FIFO, a
// device, a folder) is refused with a message rather than read until memory or patience runs out.
LoadResult Load(const QString &playlistPath, const QString &fallbackFolder, const QByteArray &legacyCodePage);

// Writes the lines as UTF-8 (so a ".m3u8" name is always right), each ended by CR LF, through a temporary
// file that replaces the old file only once everything is written. Returns an empty text on success, else the
// error.
QString Save(const QString &playlistPath, const QStringList &lines);

} // namespace kestrel::m3u
