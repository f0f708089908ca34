// SPDX-License-Identifier: MIT
// CD audio (44.1 kHz, 16 bits, two channels) from the engine's WAV output, for the batch's
// workers and the disc folder: the engine decodes into a hidden file beside the target, and the
// CD stage streams that file (and the numbered parts a change of sampling rate starts) into one
// CD WAV file, so a song whose rate changes stays one track.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace kestrel {

// The hidden file the engine of process `pid` (0: this one) decodes CD target `wav` into.
QString DecodedWavFor(const QString &wav, qint64 pid = 0);

struct CdWavResult {
    bool ok = false;
    bool interrupted = false;
    QString error;
    quint64 frames = 0; // CD frames written
};

// Makes the CD WAV file `wav` from what this process decoded for it (through a temporary file, so
// what had the name stays as it was until the file is whole) and removes the decoded files.
// `keepGoing` is asked between blocks; false abandons the file.
CdWavResult MakeCdWav(const QString &wav, const std::function<bool()> &keepGoing = {});

// Removes what process `pid` may have left for CD target `wav` when it was ended part way: the
// decoded files, their parts, the engine's temporary files of them and the CD file's own
// temporary file.
void RemoveCdLeftovers(const QString &wav, qint64 pid);

// Empty for a WAV file of CD audio; otherwise what it is ("48000 Hz, 1 聲道, 16 位元").
QString NonCdFormat(const QString &wav);

} // namespace kestrel
