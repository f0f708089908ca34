// SPDX-License-Identifier: MIT
// Replacing a file's contents so that a failure at any point leaves either the old file or the
// complete new one, never a mixture: the bytes go to a temporary file beside the target, which
// is flushed to disk and then renamed over it. A link is followed, and the file keeps its mode.
#ifndef KESTREL_UTIL_REPLACE_FILE_H
#define KESTREL_UTIL_REPLACE_FILE_H

#include <QByteArray>
#include <QString>

// True when the file now holds `bytes`; false (the old file untouched, no temporary file left)
// when anything failed.
bool ReplaceFileContents(const QString &fileName, const QByteArray &bytes);

#endif
