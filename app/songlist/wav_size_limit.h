// SPDX-License-Identifier: MIT
// WAV files that reached the largest size a RIFF file can hold (4 GiB, some 6 hours 45 minutes of
// CD audio): the engine and the CD stage finish such a file there, whole and readable, and the
// rest of the song is in none of the song's files.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// The files among `wav` and the numbered ones a change of rate began beside it that stopped at
// the size limit. Only their headers are read.
QStringList CutAtSizeLimit(const QString &wav);

} // namespace kestrel
