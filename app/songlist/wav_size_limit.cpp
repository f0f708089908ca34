// SPDX-License-Identifier: MIT
#include "songlist/wav_size_limit.h"

#include "cdstage/wav_check.h"
#include "songlist/song_paths.h"
#include "util/native_path.h"

#include <QFile>
#include <QFileInfo>

namespace kestrel {

// Checks the WAV file and its numbered parts in order and lists those that CheckWav finds at the
// size limit; the first missing part after part 1 ends the search.
QStringList CutAtSizeLimit(const QString &wav) {
    QStringList cut;
    for (int part = 1; part <= kMostWavParts; ++part) {
        const QString file = NumberedWavPart(wav, part);
        if (part > 1 && !QFileInfo::exists(file)) break;
        if (cdstage::CheckWav(NativePath(file).toStdString(), false).atSizeLimit) cut << file;
    }
    return cut;
}

} // namespace kestrel
