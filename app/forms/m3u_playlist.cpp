/*
 * Turns song paths into playlist lines and playlist lines back into song paths. For saving,
 * LineFor shortens a path to the chosen format and Save writes the finished lines. For loading,
 * Load reads the bytes, DecodePlaylist makes text of them, SplitLines cuts it and ResolveLine
 * turns each line into a path, of which existing MP3 files are kept. The functions share no state;
 * ResolveLine relies on its base folder ending with "/", which Load sees to.
 */
#include "m3u_playlist.h"

#include "mpeginfo/tag_text_codec.h"
#include "song_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace kestrel::m3u {

// For a song directly under "/" the folder is "/" and not an empty text, which is kept for a name
// without a folder.
static QString FolderOf(const QString &songPath) {
    const qsizetype slash = songPath.lastIndexOf(u'/');
    if (slash < 0) return QString();
    return slash == 0 ? QStringLiteral("/") : songPath.left(slash);
}

QString LineFor(const QString &songPath, int format, const QString &volumeRoot) {
    switch (format) {
    case FileNameOnly:
        return SongFileName(songPath);
    case OneFolderLevel: {
        const QString folder = FolderOf(songPath);
        // With the root "/media/disk", "/media/disk/Album/Song.mp3" gives "Album/Song.mp3", while
        // "/media/disk/Song.mp3" gives "Song.mp3"; otherwise the volume's own name would get into
        // the line.
        if (folder.isEmpty() || folder == volumeRoot || folder == u"/") return SongFileName(songPath);
        return SongFileName(folder) + u'/' + SongFileName(songPath);
    }
    case WithoutRoot: {
        QString root = volumeRoot;
        // The closing slash keeps the root "/media/disk" from matching a song in "/media/disk2".
        if (!root.endsWith(u'/')) root += u'/';
        if (songPath.startsWith(root)) return songPath.mid(root.size());
        return songPath.startsWith(u'/') ? songPath.mid(1) : songPath;
    }
    default:
        return songPath;
    }
}

QString LineFor(const QString &songPath, int format) {
    if (format == OneFolderLevel || format == WithoutRoot)
        return LineFor(songPath, format, VolumeRootOf(songPath));
    return LineFor(songPath, format, QString());
}

QString DecodePlaylist(const QByteArray &bytes, const QByteArray &legacyCodePage) {
    QByteArray data = bytes;
    // A byte-order mark settles the encoding at once; the legacy code page is then not tried.
    if (data.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    // A single invalid sequence sends the whole file to the legacy code page, not just the line
    // that holds it.
    if (!utf8.hasError()) return text;
    // The ID3 tags' code page: playlists made by older programs are in the same legacy encoding.
    const TagTextCodec legacy(legacyCodePage.isEmpty() ? QByteArray(kDefaultTagCharset) : legacyCodePage);
    return legacy.IsUsable() ? legacy.Decode(data) : QString::fromLatin1(data);
}

QStringList SplitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch != u'\r' && ch != u'\n') continue;
        lines << text.mid(start, i - start);
        // Skips the LF of a CR LF pair, which would otherwise count as an empty line of its own.
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // The last line may lack a line end; a text that ends with one gets no extra empty line.
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

static bool HasDriveLetter(const QString &line) {
    return line.size() >= 2 && line[1] == u':' && line[0].isLetter() && line[0].unicode() < 128;
}

QString ResolveLine(const QString &line, const QString &baseFolder) {
    if (line.isEmpty() || line.startsWith(u'#')) return QString();
    // Noted before the separators are changed: afterwards "\Music" (relative here) and "/Music" (a
    // full path) look the same.
    const bool windowsRootRelative = line.startsWith(u'\\');
    QString name = line;
    name.replace(u'\\', u'/');
    if (HasDriveLetter(name)) {
        // A drive means nothing here; the rest of the path is looked for below the playlist's folder.
        name.remove(0, 2);
        while (name.startsWith(u'/'))
            name.remove(0, 1);
        // With the base "/home/u/", "E:\Music\Song.mp3" becomes "/home/u/Music/Song.mp3".
        return baseFolder + name;
    }
    if (name.startsWith(u'/') && !windowsRootRelative) return name;
    if (name.startsWith(u'/')) name.remove(0, 1);
    return baseFolder + name;
}

bool HasMp3Extension(const QString &path) {
    // A dot before the last slash belongs to a folder: "/a.mp3/song" has no extension.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/')) return false;
    return path.mid(dot).compare(QLatin1String(".mp3"), Qt::CaseInsensitive) == 0;
}

LoadResult Load(const QString &playlistPath, const QString &fallbackFolder,
                const QByteArray &legacyCodePage) {
    LoadResult result;
    QString base;
    const qsizetype slash = playlistPath.lastIndexOf(u'/');
    if (slash >= 0)
        base = playlistPath.left(slash + 1);
    else
        base = fallbackFolder.endsWith(u'/') ? fallbackFolder : fallbackFolder + u'/';

    QFile file(playlistPath);
    if (!file.open(QIODevice::ReadOnly)) {
        result.readable = false;
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    // A read that fails midway still returns the bytes it got, so the error is checked before they
    // are taken for a whole playlist.
    if (file.error() != QFileDevice::NoError) {
        result.readable = false;
        result.error = file.errorString();
        return result;
    }

    for (const QString &line : SplitLines(DecodePlaylist(bytes, legacyCodePage))) {
        const QString candidate = ResolveLine(line, base);
        if (candidate.isEmpty()) continue;
        if (HasMp3Extension(candidate) && QFileInfo(candidate).isFile())
            result.songs << candidate;
        else
            ++result.skipped;
    }
    return result;
}

QString Save(const QString &playlistPath, const QStringList &lines) {
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    // Unbuffered, so that a write the disk cuts short is seen here: through a buffer, a short
    // final flush let a cut playlist replace the old one as if it were complete.
    QSaveFile file(playlistPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        // Drops the temporary file's content, so the old playlist stays as it was.
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return QString();
}

} // namespace kestrel::m3u
