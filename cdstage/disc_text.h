// SPDX-License-Identifier: MIT
// The disc's own title and performer for its CD-TEXT, from what its tracks' tags agree on, the same
// for every program that makes a disc.
#pragma once

#include <string>
#include <vector>

namespace cdstage {

struct TrackTags {
    std::string artist;
    std::string album;
    std::string albumArtist;
};

struct DiscText {
    std::string title;
    std::string performer;
};

// The title is the album every track that has one agrees on; the performer the album artist so,
// or else the artist when every track has the same one; each empty when the tracks do not agree.
DiscText AgreedDiscText(const std::vector<TrackTags> &tracks);

} // namespace cdstage
