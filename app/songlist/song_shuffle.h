// SPDX-License-Identifier: MIT
// Shuffling the song list.
#pragma once

#include <QStringList>
#include <random>

namespace kestrel {

// For every position in turn, swaps its entry with one drawn uniformly from the whole list (the
// position itself included).
void ShuffleSongs(QStringList &songs, std::mt19937 &generator);
// The same with a generator seeded from the clock.
void ShuffleSongs(QStringList &songs);

} // namespace kestrel
