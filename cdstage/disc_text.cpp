// SPDX-License-Identifier: MIT
#include "cdstage/disc_text.h"

namespace cdstage {

namespace {

// The one value the tracks that have the field agree on (with `everyTrack`, every track must
// have it); empty when two differ.
std::string Agreed(const std::vector<TrackTags> &tracks, std::string TrackTags::*field, bool everyTrack) {
    std::string value;
    for (const TrackTags &track : tracks) {
        const std::string &text = track.*field;
        if (text.empty()) {
            if (everyTrack) return {};
            continue;
        }
        if (!value.empty() && value != text) return {};
        value = text;
    }
    return value;
}

} // namespace

DiscText AgreedDiscText(const std::vector<TrackTags> &tracks) {
    DiscText disc;
    disc.title = Agreed(tracks, &TrackTags::album, false);
    disc.performer = Agreed(tracks, &TrackTags::albumArtist, false);
    if (disc.performer.empty()) disc.performer = Agreed(tracks, &TrackTags::artist, true);
    return disc;
}

} // namespace cdstage
