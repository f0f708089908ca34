// SPDX-License-Identifier: MIT
// The code page detection: the fuzz input is cut into the version 1 texts of a few songs (30
// bytes each, a zero byte ending a song early), their file names and version 2 titles; the
// detection must put every song in exactly one album and rank every candidate for it, and the
// preview must decode every text.
#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>

#include "mpeginfo/tag_charset_detect.h"

namespace {

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_charset_detect: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<kestrel::TagSample> songs;
    qsizetype pos = 0;
    while (pos < input.size() && songs.size() < 64) {
        kestrel::TagSample s;
        QByteArray *fields[] = {&s.Title, &s.Artist, &s.Album, &s.Comment};
        for (QByteArray *field : fields) {
            const QByteArray piece = input.mid(pos, 30);
            const qsizetype zero = piece.indexOf('\0');
            *field = zero >= 0 ? piece.left(zero) : piece;
            pos += zero >= 0 ? zero + 1 : piece.size();
        }
        s.FileName =
            QStringLiteral("/music/%1/").arg(songs.size() % 3) + QString::fromUtf8(s.Comment) + ".mp3";
        s.V2.Title = QString::fromUtf8(s.Artist);
        songs << s;
    }

    if (kestrel::RankCharsets(input).size() != kestrel::DetectionCandidates().size())
        Fail("a candidate is missing from the ranking");
    const QList<kestrel::AlbumGroup> groups = kestrel::DetectTagCharsets(songs);
    QList<int> seen(songs.size(), 0);
    for (const kestrel::AlbumGroup &g : groups) {
        if (g.Ranking.size() != kestrel::DetectionCandidates().size()) Fail("an album lacks a candidate");
        for (int i : g.Songs) {
            if (i < 0 || i >= songs.size()) Fail("a song index out of range");
            ++seen[i];
        }
        for (const kestrel::CandidateScore &c : g.Ranking)
            kestrel::PreviewRows(songs, g, c.Charset);
    }
    for (int count : seen)
        if (count != 1) Fail("a song is not in exactly one album");
    return 0;
}
