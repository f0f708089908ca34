// SPDX-License-Identifier: MIT
#include "songlist/external_player.h"

namespace kestrel {

// Pairs the playlist path with the program; both folders are joined without a separator, so they
// must end in "/".
ExternalPlayerRun ExternalPlayerRunOf(const TKestrelSettings &settings) {
    return {settings.ScratchFolder() + QStringLiteral("song$$$.M3U"),
            settings.PlayerPath.isEmpty() ? settings.StartFolder + QStringLiteral("Warbler")
                                          : settings.PlayerPath};
}

} // namespace kestrel
