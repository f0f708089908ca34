// SPDX-License-Identifier: MIT
// Saving the song list as a playlist: the file's name, the question before one is replaced, and
// the lines in the options of the settings.
#pragma once

#include "songlist/m3u_playlist.h"
#include "util/settings.h"

#include <QString>
#include <QStringList>

namespace kestrel {

// The name chosen in the save dialog, with ".m3u" when it has no extension.
QString PlaylistFileName(const QString &chosen);

// "檔案 NAME 已經存在，是否要取代？", NAME without its folder.
QString ReplacePlaylistQuestion(const QString &playlistPath);

// The lines of `songs` saved as `playlistPath` in the settings' line format, with the extended
// lines (each song's facts read from its file) when the settings ask for them.
m3u::PlaylistLines ComposeSavedPlaylist(const QStringList &songs, const TKestrelSettings &settings,
                                        const QString &playlistPath);

} // namespace kestrel
