// SPDX-License-Identifier: MIT
// The samples of a finished 16-bit WAV file at full scale (-32768 or +32767): where the decoded
// signal went over and the engine limited it. Counted for the completion message, which says
// how loudness matching would avoid them.
#pragma once

#include <QString>

namespace kestrel {

// -1 when the file is no 16-bit PCM WAV file that can be read.
qint64 SamplesAtFullScale(const QString &wav);

} // namespace kestrel
