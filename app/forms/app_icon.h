// SPDX-License-Identifier: MIT
// The program's icon, drawn rather than loaded so that it needs no image plug-in.
#pragma once

#include <QIcon>

namespace kestrel {
QIcon ProgramIcon();
// The tool button that converts songs to WAV files: a sound wave.
QIcon WaveIcon();
} // namespace kestrel
