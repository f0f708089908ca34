// SPDX-License-Identifier: MIT
// What a drop or the command line collected, put into the song list at one place in its order:
// runs of songs in one insertion each, a playlist's songs where the playlist stood.
#pragma once

#include "intake/song_intake.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrel {

// Inserts `items` before song-list row `row`: each run of songs through `insertSongs`, each
// playlist through `insertPlaylist`, which returns how many songs it added; the next insertion
// follows what the last one added.
void InsertCollected(const QList<intake::Item> &items, int row,
                     const std::function<void(int row, const QStringList &songs)> &insertSongs,
                     const std::function<int(int row, const QString &playlist)> &insertPlaylist);

} // namespace kestrel
