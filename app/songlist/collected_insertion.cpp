// SPDX-License-Identifier: MIT
#include "songlist/collected_insertion.h"

namespace kestrel {

// Gathers consecutive songs until a playlist or the end of the list flushes them, moving `row`
// past each insertion.
void InsertCollected(const QList<intake::Item> &items, int row,
                     const std::function<void(int row, const QStringList &songs)> &insertSongs,
                     const std::function<int(int row, const QString &playlist)> &insertPlaylist) {
    QStringList songs;
    const auto flushSongs = [&] {
        if (songs.isEmpty()) return;
        insertSongs(row, songs);
        row += int(songs.size());
        songs.clear();
    };
    for (const intake::Item &item : items) {
        if (item.kind == intake::Item::Song) {
            songs << item.path;
            continue;
        }
        // Pending songs go in before the playlist: two of them at row 5 put it at row 7.
        flushSongs();
        row += insertPlaylist(row, item.path);
    }
    // A run that ends the list has no playlist after it to flush it.
    flushSongs();
}

} // namespace kestrel
