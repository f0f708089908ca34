// SPDX-License-Identifier: MIT
// The playlist reader and writer. The fuzz input is an M3U file read with the program's rules
// (UTF-8 or the legacy code page, any line ends, full, relative and foreign paths, #EXTINF lines)
// in a folder that holds two songs, so that lines naming them are kept in order. Then the songs
// found, and one more whose name is the input's text, are written back in a line format and form
// the input chooses: no line may hold a line break, a song no line can hold must be left out,
// every other one must read back as the same file, and an #EXTINF line must read back as written.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "songlist/m3u_playlist.h"

namespace m3u = kestrel::m3u;

[[noreturn]] static void Fail(const char *what, const QString &detail = QString()) {
    std::fprintf(stderr, "fuzz_playlist: %s %s\n", what, qPrintable(detail));
    std::abort();
}

static void CheckWriter(const QString &folder, const QStringList &songs, const QString &text, size_t size) {
    m3u::SaveOptions options;
    options.lineFormat = int(size % 5);
    options.extended = (size / 5) % 2 == 1;
    const QString playlist = folder + QStringLiteral("/out.m3u");
    const m3u::ExtInf facts{int(size % 4000) - 1, text.left(200)};
    const m3u::PlaylistLines composed =
        m3u::ComposeLines(songs, options, playlist, [&](const QString &) { return facts; });

    for (const QString &line : composed.lines)
        if (line.contains(u'\r') || line.contains(u'\n')) Fail("a line holds a line break:", line);
    for (const QString &song : composed.leftOut)
        if (!song.contains(u'\r') && !song.contains(u'\n') && !song.contains(u'\\'))
            Fail("a song that a line can hold was left out:", song);
    const qsizetype kept = songs.size() - composed.leftOut.size();
    if (composed.lines.size() != (options.extended ? 1 + 2 * kept : kept)) Fail("wrong number of lines");

    QStringList expected;
    qsizetype index = options.extended ? 1 : 0;
    for (const QString &song : songs) {
        if (composed.leftOut.contains(song)) continue;
        if (options.extended) {
            m3u::ExtInf read;
            if (!m3u::ParseExtInf(composed.lines[index], read)) Fail("no #EXTINF line before a song");
            QString title = facts.title;
            title.replace(u'\r', u' ').replace(u'\n', u' ');
            if (read.seconds != facts.seconds || read.title != title.trimmed())
                Fail("an #EXTINF line reads back otherwise:", composed.lines[index]);
            ++index;
        }
        const QString line = composed.lines[index++];
        // Full and relative lines lead to the song from anywhere the playlist is read.
        const QString clean = QDir::cleanPath(song);
        if (options.lineFormat == m3u::FullPath || options.lineFormat == m3u::RelativeToPlaylist) {
            const QString resolved = m3u::ResolveLine(line, folder + u'/');
            if (resolved != clean)
                Fail("a line reads back as another file:", line + QStringLiteral(" -> ") + resolved);
        }
        // A line of the file name alone names the file of that name beside the playlist.
        const QString named =
            options.lineFormat == m3u::FileNameOnly ? folder + u'/' + QFileInfo(clean).fileName() : clean;
        if (m3u::HasMp3Extension(named) && QFileInfo(named).isFile()) expected << named;
    }
    if (options.lineFormat == m3u::OneFolderLevel || options.lineFormat == m3u::WithoutRoot) return;

    const QString error = m3u::Save(playlist, composed.lines);
    if (!error.isEmpty()) Fail("the playlist could not be written:", error);
    const m3u::LoadResult back = m3u::Load(playlist, folder, "CP1252");
    if (back.songs != expected) Fail("the written playlist reads back other songs");
    if (back.extInf.size() != back.songs.size()) Fail("#EXTINF facts and songs differ in number");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &scratch = kestrel_fuzz::ScratchFolder();
    static const bool songsMade = [&scratch] {
        for (const char *name : {"a.mp3", "B.MP3"}) {
            QFile song(QString::fromStdString(scratch + "/" + name));
            if (!song.open(QIODevice::WriteOnly)) std::abort();
        }
        return true;
    }();
    (void)songsMade;
    const QString folder = QString::fromStdString(scratch);
    const QString path = QString::fromStdString(kestrel_fuzz::WriteScratchFile("list.m3u", data, size));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray codePage = size % 2 ? QByteArrayLiteral("BIG5") : QByteArrayLiteral("CP1252");

    const m3u::LoadResult result = m3u::Load(path, folder, codePage);
    if (!result.readable) Fail("a readable playlist was refused:", result.error);
    const QString text = m3u::DecodePlaylist(bytes, codePage);
    const QStringList lines = m3u::SplitLines(text);
    if (result.songs.size() + result.skipped > lines.size()) Fail("more songs and skipped lines than lines");
    if (result.extInf.size() != result.songs.size()) Fail("#EXTINF facts and songs differ in number");
    for (const QString &song : result.songs) {
        if (!m3u::HasMp3Extension(song)) Fail("a song without the MP3 extension was kept:", song);
        if (song != QDir::cleanPath(song)) Fail("a song's path was not normalised:", song);
    }

    QStringList songs = result.songs;
    // A listed song's name never holds a zero character: it came from the file system.
    songs << folder + u'/' + text.left(300).remove(QChar(0));
    CheckWriter(folder, songs, text, size);
    return 0;
}
