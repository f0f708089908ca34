// M3U playlists: the four line formats for saving, and the reading rules for loading.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrel::m3u {

// Line formats of a saved playlist (the option dialog's four choices).
enum LineFormat {
    FileNameOnly = 0,   // Song.mp3: a playlist beside the songs
    OneFolderLevel = 1, // Album/Song.mp3: a playlist one folder above the songs
    WithoutRoot = 2,    // Music/Album/Song.mp3: a playlist at the root of the volume
    FullPath = 3        // /media/disk/Music/Album/Song.mp3
};

// The playlist line for one song-list entry. `volumeRoot` is the root of the volume that holds the
// song (VolumeRootOf); a song in a volume's root folder is written as its file name alone in
// format 1, which reads back the same way.
QString LineFor(const QString &songPath, int format, const QString &volumeRoot);
QString LineFor(const QString &songPath, int format);

// Text of a playlist file: UTF-8 (with or without a byte-order mark) when the bytes are valid UTF-8,
// otherwise the legacy code page named by `legacyCodePage` (an iconv name such as "BIG5").
QString DecodePlaylist(const QByteArray &bytes, const QByteArray &legacyCodePage);

// Lines of a text: a line ends at CR LF, a lone CR or a lone LF.
QStringList SplitLines(const QString &text);

// The file a playlist line names, resolved against the playlist's folder `baseFolder` (ending with
// "/"): lines that begin with "/" are full paths; others, also lines written on another system with
// "\" separators and a drive letter ("E:\Music\Song.mp3", whose drive is dropped), are relative.
// Empty for a line that is empty or a comment.
QString ResolveLine(const QString &line, const QString &baseFolder);

// True when the name ends with ".mp3", whatever the case of its letters.
bool HasMp3Extension(const QString &path);

struct LoadResult {
    QStringList songs; // existing MP3 files, in the playlist's order
    int skipped = 0;   // lines (other than empty and comment lines) that named no existing MP3 file
    bool readable = true;
    QString error; // why the file could not be read
};

// Reads a playlist whole, then resolves its lines. `fallbackFolder` is the base folder when
// `playlistPath` names no folder.
LoadResult Load(const QString &playlistPath, const QString &fallbackFolder, const QByteArray &legacyCodePage);

// Writes the lines as UTF-8, each ended by CR LF, through a temporary file that replaces the old file
// only once everything is written. Returns an empty text on success, else the error.
QString Save(const QString &playlistPath, const QStringList &lines);

} // namespace kestrel::m3u
