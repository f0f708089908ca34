// SPDX-License-Identifier: MIT
#include "songlist/playlist_intake.h"

#include "songlist/song_paths.h"

#include <QCoreApplication>

namespace kestrel {

// Loads a playlist through m3u::Load and recasts the result for the song list, with normalised
// paths and a translated summary, while an unreadable one returns early with only the error set.
PlaylistSongs ReadPlaylistSongs(const QString &playlistPath, const TKestrelSettings &settings) {
    const m3u::LoadResult result =
        m3u::Load(playlistPath, settings.ProgramFolder, settings.ID3Charset().toLatin1());
    PlaylistSongs read;
    if (!result.readable) {
        read.readable = false;
        read.error = result.error;
        return read;
    }
    // The list shows each song once by the name a user reads.
    for (const QString &song : result.songs)
        read.songs << NormalisedPath(song);
    read.extInf = result.extInf;
    read.summary = QCoreApplication::translate("PlaylistIntake", " 自歌曲清單加入 %n 首歌曲.", nullptr,
                                               int(result.songs.size()));
    // The second sentence is added only when lines were passed over: 3 songs and 0 skipped lines
    // report just the 3.
    if (result.skipped > 0)
        read.summary += QCoreApplication::translate(
            "PlaylistIntake", " 有 %n 行沒有指出存在的 MP3 檔, 已略過.", nullptr, result.skipped);
    return read;
}

} // namespace kestrel
