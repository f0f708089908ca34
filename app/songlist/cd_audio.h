// SPDX-License-Identifier: MIT
// CD audio (44.1 kHz, 16 bits, two channels) in the batch: the workers write it through the
// conversion pipeline straight into the file of the WAV name, by a temporary file beside it that
// is renamed into place once whole; what a worker ended part way leaves is removed here, and a
// WAV file is told apart from CD audio.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrel {

// Removes what a worker may have left for CD target `wav` when it was ended part way: the CD
// file's temporary file.
void RemoveCdLeftovers(const QString &wav);

// Empty for a WAV file of CD audio; otherwise what it is ("48000 Hz, 1 聲道, 16 位元").
QString NonCdFormat(const QString &wav);

} // namespace kestrel
