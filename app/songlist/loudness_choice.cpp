// SPDX-License-Identifier: MIT
#include "songlist/loudness_choice.h"

#include <algorithm>

namespace kestrel {

loudness::Settings LoudnessSettingsOf(const TKestrelSettings &settings) {
    loudness::Settings matching;
    // With no default case, a value outside the three modes leaves the mode that
    // loudness::Settings starts with.
    switch (settings.Loudness) {
    case TKestrelSettings::LoudnessMode::Off:
        matching.mode = loudness::Mode::Off;
        break;
    case TKestrelSettings::LoudnessMode::Track:
        matching.mode = loudness::Mode::Track;
        break;
    case TKestrelSettings::LoudnessMode::Album:
        matching.mode = loudness::Mode::Album;
        break;
    }
    // Limited in every mode, even Off: a target below the lowest becomes the lowest, one above the
    // highest the highest.
    matching.targetLufs = std::clamp(settings.LoudnessTarget, kLowestLoudnessTarget, kHighestLoudnessTarget);
    return matching;
}

} // namespace kestrel
