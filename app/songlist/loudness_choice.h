// SPDX-License-Identifier: MIT
// The settings file's loudness choice (Loudness, LoudnessTarget) as the conversions take it.
#pragma once

#include "loudness/gain_decision.h"
#include "util/settings.h"

namespace kestrel {

loudness::Settings LoudnessSettingsOf(const TKestrelSettings &settings);

} // namespace kestrel
