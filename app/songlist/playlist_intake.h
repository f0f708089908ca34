// SPDX-License-Identifier: MIT
// A playlist's songs as the song list takes them, with the status line's summary of what was
// added and passed over.
#pragma once

#include "songlist/m3u_playlist.h"
#include "util/settings.h"

#include <QString>
#include <QStringList>

namespace kestrel {

struct PlaylistSongs {
    bool readable = true;
    QString error;             // why the playlist could not be read (nothing is added then)
    QStringList songs;         // each by the name a user reads: "/music/a/../b.mp3" as "/music/b.mp3"
    QList<m3u::ExtInf> extInf; // what the playlist said of each song, shown until it is read
    QString summary;           // " 自歌曲清單加入 N 首歌曲." and the lines passed over
};

// Reads `playlistPath` (a name without a folder lies in the program's folder; version 1 tags of
// the legacy code page of the settings).
PlaylistSongs ReadPlaylistSongs(const QString &playlistPath, const TKestrelSettings &settings);

} // namespace kestrel
