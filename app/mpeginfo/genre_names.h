// SPDX-License-Identifier: MIT
#pragma once
// The 80 named genres of the ID3 version 1 tag; the number is the byte stored in the tag.

#include <QString>

namespace kestrel {

inline constexpr int kGenreCount = 80;

// The name of a genre number; "Unknown" for every number from 80 to 255.
QString GenreNameOf(int genre);

} // namespace kestrel
