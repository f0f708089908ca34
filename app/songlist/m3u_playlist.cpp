// SPDX-License-Identifier: MIT
#include "songlist/m3u_playlist.h"

#include <QCoreApplication>

#include "mpeginfo/tag_text_codec.h"
#include "songlist/song_facts.h"
#include "songlist/song_paths.h"
#include "util/bounded_file.h"
#include "util/native_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace kestrel::m3u {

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
        if (folder.isEmpty() || folder == volumeRoot || folder == u"/") return SongFileName(songPath);
        return SongFileName(folder) + u'/' + SongFileName(songPath);
    }
    case WithoutRoot: {
        QString root = volumeRoot;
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

QString RelativeLine(const QString &songPath, const QString &playlistFolder) {
    auto real = [](const QString &folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
    };
    const QString songFolder = real(FolderOf(songPath).isEmpty() ? QStringLiteral(".") : FolderOf(songPath));
    return QDir(real(playlistFolder)).relativeFilePath(JoinSongPath(songFolder, SongFileName(songPath)));
}

static QString OneLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

ExtInf InspectSong(const QString &songPath, const QByteArray &tagCodePage) {
    const SongFacts song = ReadSongFacts(songPath, tagCodePage);
    ExtInf facts;
    if (song.Readable()) facts.seconds = song.seconds;
    if (song.title.isEmpty()) {
        // A title is text: a name's bytes that are no UTF-8 are shown as replacement characters.
        const QString name = ShownPath(SongFileName(songPath));
        const qsizetype dot = name.lastIndexOf(u'.');
        facts.title = dot > 0 ? name.left(dot) : name;
    } else {
        facts.title = song.artist.isEmpty() ? song.title : song.artist + QStringLiteral(" - ") + song.title;
    }
    facts.title = OneLine(facts.title);
    return facts;
}

static const QLatin1String kExtInfMark("#EXTINF:");

bool ParseExtInf(const QString &line, ExtInf &facts) {
    if (!line.startsWith(kExtInfMark, Qt::CaseInsensitive)) return false;
    facts = ExtInf();
    const qsizetype comma = line.indexOf(u',', kExtInfMark.size());
    const QString length =
        line.mid(kExtInfMark.size(), comma < 0 ? -1 : comma - kExtInfMark.size()).trimmed();
    // Some writers put attributes after the length ("123 tvg-id=..."): only the leading number counts.
    qsizetype end = length.startsWith(u'-') ? 1 : 0;
    while (end < length.size() && end < 10 && length[end].isDigit() && length[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int seconds = length.left(end).toInt(&ok);
    facts.seconds = ok && seconds >= 0 ? seconds : -1;
    if (comma >= 0) facts.title = line.mid(comma + 1).trimmed();
    return true;
}

QString ExtInfLine(const ExtInf &facts) {
    return kExtInfMark + QString::number(facts.seconds < 0 ? -1 : facts.seconds) + u',' +
           OneLine(facts.title);
}

static bool HasDriveLetter(const QString &line);

PlaylistLines ComposeLines(const QStringList &songs, const SaveOptions &options, const QString &playlistPath,
                           const std::function<ExtInf(const QString &)> &inspect) {
    PlaylistLines result;
    const QString playlistFolder = QFileInfo(playlistPath).absolutePath();
    if (options.extended) result.lines << QStringLiteral("#EXTM3U");
    for (const QString &song : songs) {
        // A reader splits lines at CR and LF, and takes a backslash for a folder separator.
        if (song.contains(u'\r') || song.contains(u'\n') || song.contains(u'\\')) {
            result.leftOut << song;
            continue;
        }
        QString line = options.lineFormat == RelativeToPlaylist ? RelativeLine(song, playlistFolder)
                                                                : LineFor(song, options.lineFormat);
        // A relative line that would read as a comment or as a drive letter is anchored in its folder.
        if (!line.startsWith(u'/') && (line.startsWith(u'#') || HasDriveLetter(line)))
            line.prepend(QStringLiteral("./"));
        if (options.extended) result.lines << ExtInfLine(inspect ? inspect(song) : ExtInf());
        result.lines << line;
    }
    return result;
}

QString LeftOutMessage(const QStringList &leftOut) {
    QStringList names;
    for (const QString &song : leftOut) {
        // The break itself shown as a visible mark, so that the message names the file on one line.
        QString shown = song;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("⏎")).replace(u'\r', u'⏎').replace(u'\n', u'⏎');
        names << shown;
    }
    return QCoreApplication::translate(
               "M3uPlaylist", "下列 %n 首歌曲的檔名含有換行或反斜線, 無法寫成清單檔的一行, 沒有存入清單:\n%1",
               nullptr, int(leftOut.size()))
        .arg(names.join(u'\n'));
}

QString DecodePlaylist(const QByteArray &bytes, const QByteArray &legacyCodePage, bool utf8ByName) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(data.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError() || utf8ByName) return text;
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
        if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

static bool HasDriveLetter(const QString &line) {
    return line.size() >= 2 && line[1] == u':' && line[0].isLetter() && line[0].unicode() < 128;
}

QString ResolveLine(const QString &line, const QString &baseFolder) {
    if (line.isEmpty() || line.startsWith(u'#')) return QString();
    const bool windowsRootRelative = line.startsWith(u'\\');
    QString name = line;
    name.replace(u'\\', u'/');
    if (HasDriveLetter(name)) {
        // A drive means nothing here; the rest of the path is looked for below the playlist's folder.
        name.remove(0, 2);
        while (name.startsWith(u'/'))
            name.remove(0, 1);
        return NormalisedPath(baseFolder + name);
    }
    if (name.startsWith(u'/') && !windowsRootRelative) return NormalisedPath(name);
    if (name.startsWith(u'/')) name.remove(0, 1);
    return NormalisedPath(baseFolder + name);
}

// The lines of a playlist's bytes, split as SplitLines splits its text.
static QList<QByteArray> SplitByteLines(const QByteArray &bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch != '\r' && ch != '\n') continue;
        lines << bytes.mid(start, i - start);
        if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines << bytes.mid(start);
    return lines;
}

static bool IsRegularFile(const QString &path) {
    return NativeKindOf(path) == NativeKind::File;
}

bool HasMp3Extension(const QString &path) {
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
        base = JoinSongPath(QFileInfo(playlistPath).absolutePath(), QString());
    else
        base = fallbackFolder.endsWith(u'/') ? fallbackFolder : fallbackFolder + u'/';

    const BoundedRead read = ReadRegularFile(playlistPath);
    if (!read.ok()) {
        result.readable = false;
        result.error = read.error;
        return result;
    }
    // Lines with ".." were written from the folder's real place; where the folder is reached through
    // a link, the lines are tried from there when they lead nowhere from the folder as named.
    QString realBase = QFileInfo(base).canonicalFilePath();
    if (!realBase.isEmpty() && !realBase.endsWith(u'/')) realBase += u'/';
    if (realBase == base) realBase.clear();

    const bool utf8ByName = playlistPath.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    const QStringList texts = SplitLines(DecodePlaylist(read.bytes, legacyCodePage, utf8ByName));
    QList<QByteArray> byteLines = SplitByteLines(read.bytes);
    if (!byteLines.isEmpty() && byteLines[0].startsWith("\xEF\xBB\xBF")) byteLines[0].remove(0, 3);
    const bool linesAgree = byteLines.size() == texts.size();
    ExtInf pending;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const QString &line = texts[index];
        ExtInf facts;
        if (ParseExtInf(line, facts)) {
            pending = facts;
            continue;
        }
        QString candidate = ResolveLine(line, base);
        if (candidate.isEmpty()) continue;
        // No file name holds a zero character; the system would see the name cut short there.
        if (candidate.contains(QChar(0))) {
            ++result.skipped;
            pending = ExtInf();
            continue;
        }
        // A line is the bytes of a name, which need not be text in any code page (a name that is
        // not UTF-8, saved as it is): those bytes first, then the line read as text.
        QString byBytes;
        if (linesAgree) byBytes = ResolveLine(PathFromNative(byteLines[index]), base);
        if (!byBytes.isEmpty() && byBytes != candidate && IsRegularFile(byBytes)) candidate = byBytes;
        if (!realBase.isEmpty() && !IsRegularFile(candidate)) {
            const QString real = ResolveLine(line, realBase);
            if (IsRegularFile(real)) candidate = real;
        }
        if (HasMp3Extension(candidate) && IsRegularFile(candidate)) {
            result.songs << candidate;
            result.extInf << pending;
        } else {
            ++result.skipped;
        }
        // The facts belong to the line right after them, whether that names a song or not.
        pending = ExtInf();
    }
    return result;
}

QString Save(const QString &playlistPath, const QStringList &lines) {
    QByteArray bytes;
    // A line holds a name's own bytes, also those of a name that is not UTF-8.
    for (const QString &line : lines)
        bytes += NativePath(line) + "\r\n";
    // Unbuffered, so that a write the disk cuts short is seen here: through a buffer, a short
    // final flush let a cut playlist replace the old one as if it were complete.
    QSaveFile file(playlistPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return QString();
}

} // namespace kestrel::m3u
