// The playlist reader: the fuzz input is an M3U file read with the program's rules (UTF-8 or the
// legacy code page, any line ends, full, relative and foreign paths), in a folder that holds
// two songs, so that lines naming them are kept in order.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "m3u_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = kestrel_fuzz::ScratchFolder();
    static const bool songsMade = [&folder] {
        for (const char *name : {"a.mp3", "B.MP3"}) {
            QFile song(QString::fromStdString(folder + "/" + name));
            if (!song.open(QIODevice::WriteOnly)) std::abort();
        }
        return true;
    }();
    (void)songsMade;
    const QString path = QString::fromStdString(kestrel_fuzz::WriteScratchFile("list.m3u", data, size));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray codePage = size % 2 ? QByteArrayLiteral("BIG5") : QByteArrayLiteral("CP1252");

    const kestrel::m3u::LoadResult result = kestrel::m3u::Load(path, QString::fromStdString(folder), codePage);
    if (!result.readable) {
        std::fprintf(stderr, "fuzz_playlist: a readable playlist was refused: %s\n", qPrintable(result.error));
        std::abort();
    }
    const QStringList lines = kestrel::m3u::SplitLines(kestrel::m3u::DecodePlaylist(bytes, codePage));
    if (result.songs.size() + result.skipped > lines.size()) {
        std::fprintf(stderr, "fuzz_playlist: more songs and skipped lines than lines\n");
        std::abort();
    }
    for (const QString &song : result.songs) {
        if (!kestrel::m3u::HasMp3Extension(song)) {
            std::fprintf(stderr, "fuzz_playlist: a song without the MP3 extension was kept\n");
            std::abort();
        }
    }
    return 0;
}
