// SPDX-License-Identifier: MIT
#include "songlist/song_shuffle.h"

#include <chrono>

namespace kestrel {

// Reorders the list in place by swaps alone, so no entry is lost or doubled.
void ShuffleSongs(QStringList &songs, std::mt19937 &generator) {
    const qsizetype n = songs.size();
    // An empty list would give the distribution the invalid range 0 to -1.
    if (n < 2) return;
    std::uniform_int_distribution<qsizetype> draw(0, n - 1);
    for (qsizetype i = 0; i < n; ++i)
        songs.swapItemsAt(i, draw(generator));
}

void ShuffleSongs(QStringList &songs) {
    std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    ShuffleSongs(songs, generator);
}

} // namespace kestrel
